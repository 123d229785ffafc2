#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"

namespace qv {

// Turns the data of a job into what the engine reads: a flat hash of variables named
// GROUP.FIELD and a list of detail records. This base connector reads its data hash from
// a JSON data file; "DataVar" and "DetalleVar" values may be typed values
// {"tipo", "valor"}, which are unwrapped wherever plain values are handed out.
class TConectorDatos : public TObject {
  public:
    // A text names the data file that Create reads; anything else means no file.
    explicit TConectorDatos(const Value& ruta = Value()) { Init(ruta); }
    TConectorDatos(const TConectorDatos&) = delete;
    TConectorDatos& operator=(const TConectorDatos&) = delete;
    ~TConectorDatos() override = default;

    TConectorDatos& Init(const Value& ruta = Value());
    // Loads the data file, or leaves the data empty when there is no path.
    virtual TConectorDatos& Create();
    virtual void End();
    TConectorDatos& SetRuta(const Value& ruta);

    // GROUP.FIELD variables, the first detail record, "VAR." user and "SUM."
    // accumulator formula texts; built anew on every call.
    virtual Hash GetVariables();
    // The data hash itself, typed values included.
    const Hash& GetData() const { return hDatos; }
    // The first table of "DetalleVar" that yields records, else a fallback list.
    virtual Array GetRegistrosDetalle();

    // Converts the numeric masks of "DataVar"."ZAFO_PICTURES" in place and answers the
    // same hash; a non-hash gives a new empty hash.
    static Hash NormalizarDatosRuntime(const Value& datos);

    Hash hDatos;
    std::string cRuta;

    // One element of a "DetalleVar" table as a record: TABLE.FIELD to plain values.
    static Hash RegistroDetalleVar(std::string_view tabla, const Value& elemento);

  protected:
    static Value HGet(const Value& hash, std::string_view key, const Value& def);
    static std::string ValueString(const Value& value);
    // The "valor" of a typed value; any other value as it is.
    static const Value& ValorVariableTipada(const Value& value);

  private:
    static Hash CargarJson(const Value& ruta);
    static std::string ResolverRuta(const Value& ruta);
    static void VariablesDataVar(const Hash& datos, Hash& variables);
    static Hash PrimerRegistroDetalleVar(const Hash& datos);
    static Array RegistrosDetalle(const Hash& datos, std::size_t limite = 0);
    static void VariablesUserVar(const Hash& datos, Hash& variables);
    static void VariablesAcumVar(const Hash& datos, Hash& variables);
    static void NormalizarValorDato(Value& value);
    static Value NormalizarMascaraQv12(const Value& value);
    static bool EsMascaraNumericaQv12(std::string_view mask);
};

}  // namespace qv

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Value.h"
#include "engine/data/TConectorDatos.h"

namespace qv {

// The connector every run uses: its data hash is built from the column definitions and
// value rows the facade collected. "DataVar" and "DetalleVar" hold typed values
// {"tipo", "valor"}; variables and detail records are cached until new data is sent.
class TConectorDatosReg : public TConectorDatos {
  public:
    TConectorDatosReg() { Init(); }

    TConectorDatosReg& Init();
    TConectorDatosReg& Create() override { return *this; }
    // Back to the empty record layout with default groups, cursor and caches.
    void End() override;

    // Rebuilds "DataVar" from the variable definitions and the first value row.
    TConectorDatosReg& SendDataVar(const Value& aStruct, const Value& aReg);
    // Rebuilds "DetalleVar" from the column definitions and the rows, replacing all
    // earlier detail data.
    TConectorDatosReg& SendDataLine(const Value& aStruct, const Value& aReg);

    // "DataVar" variables and the fields of the first detail record. The cached hash is
    // shared with callers, who must not change it.
    Hash GetVariables() override;
    // Every detail record, GROUP.FIELD to plain values, groups one after another. The
    // cached list is shared with callers, who must not change it.
    Array GetRegistrosDetalle() override;

    TConectorDatosReg& ResetLine();
    TConectorDatosReg& NextLine();
    bool EofLine() const;
    std::int64_t GetTotalLine() const;
    // The record at the cursor, or an empty hash outside the records.
    Hash GetCurrentLine();
    // A name without "." is a field of the current detail group.
    Value GetLineValue(const Value& cCampo, const Value& uDefault = Value());
    // A "DataVar" variable by its full name, or by its field in the default group.
    Value GetVarValue(const Value& cVariable, const Value& uDefault = Value());

    std::string cGrupoVarDefecto = "DATOS";
    std::string cGrupoLineDefecto = "LINEAS";
    std::string cGrupoLineActual = "LINEAS";
    std::int64_t nIndiceLineActual = 0;
    std::optional<Hash> hVariablesCache;
    std::optional<Array> aRegistrosDetalleCache;

  private:
    // A column that gives data: group and name not empty, and its position in the rows.
    struct Campo {
        Str cGrupo;
        Str cNombre;
        Value cTipo;
        std::size_t nColumna;
    };

    static Hash EmptyData();
    // The normalised field definitions; `campos` receives the columns that give data.
    static Array NormalizarStruct(const Value& aStruct, std::string_view cGrupoDefecto,
                                  std::vector<Campo>& campos);
    static Value DefinicionCampo(const Value& definicion, std::string_view cGrupoDefecto);
    static std::string NormalizarTipo(const Value& tipo);
    static void SplitCampo(std::string& cNombre, std::string& cGrupo);
    static const Value& ValorDefinicion(const Value& value) { return ValorVariableTipada(value); }
    void VariablesDataVar(Hash& variables) const;
    Hash PrimerRegistroDetalleVar() const;
    static Array ArrayOrEmpty(const Value& value);
};

}  // namespace qv

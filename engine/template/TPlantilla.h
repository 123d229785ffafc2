#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/template/TDocument.h"

namespace qv {

// The template of one job as the engine sees it: the raw template hash as decoded
// (template analysis walks it), and the document built from it, converted first when
// it is in the older flat format. Reads the template file itself when given a path.
class TPlantilla : public TObject {
  public:
    // A path (text) names the template file that Create reads.
    explicit TPlantilla(const Value& ruta = Value()) { Init(ruta); }
    TPlantilla(const TPlantilla&) = delete;
    TPlantilla& operator=(const TPlantilla&) = delete;
    ~TPlantilla() override { End(); }

    TPlantilla& Init(const Value& ruta = Value());
    TPlantilla& SetRuta(const Value& ruta);
    TPlantilla& SetData(const Value& plantilla);
    // Reads the file when there is a path, then builds a new document.
    TPlantilla& Create();
    void End();

    // {"ancho", "alto", "modoAlto", "altoDiseno", "margenInferiorContinuo", "unidad"}.
    Hash GetPagina() const;
    // The document's own list; callers read it, they do not change it.
    const TDocument::ObjectList& GetObjetos() const;
    Hash GetUserVars() const;
    Hash GetAcumVars() const;
    bool IsLabelDocument() const;
    Hash GetLabelLayout() const;
    // The raw template, never converted.
    const Hash& GetData() const { return hPlantilla; }
    // Why the template could not be read (the run then fails); empty when it was, or
    // when there was nothing to read.
    const std::string& GetError() const { return cError; }
    // What the document could not honour when it was built.
    const std::vector<std::string>& GetAvisos() const;

    // The JSON object in the file; an empty hash for anything else, with the reason in
    // *error when given (nothing to read for an empty path).
    static Hash CargarJson(const Value& ruta, std::string* error = nullptr);
    // The JSON object of a template text; an empty hash with the reason otherwise.
    // nombre names the text in the reason.
    static Hash LeerJson(std::string_view texto, std::string_view nombre, std::string* error);
    // A document-format template as it is; the older flat format converted.
    static Hash NormalizarDocumento(const Value& plantilla);

    Hash hPlantilla;
    std::unique_ptr<TDocument> oDocumento;
    std::string cRuta;
    std::string cError;

  private:
    static std::string ValueString(const Value& value);
    static Number ValueNumber(const Value& value);
};

}  // namespace qv

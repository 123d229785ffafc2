#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/objects/IDocumentoObjeto.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

// One report template in memory: paper, document kind, label layout, layers, user and
// accumulator variable definitions and the design objects, which it owns. Load
// normalises every value of the template JSON; Save writes it back in a fixed order.
class TDocument : public TObject, public IDocumentoObjeto {
  public:
    using ObjectList = std::vector<std::shared_ptr<TObjectBase>>;

    // The parent is not kept: a document is the top of its tree.
    explicit TDocument(TObject* parent = nullptr);
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;
    ~TDocument() override;

    TDocument& Init();
    TDocument& Create() { return *this; }
    // Ends every object and empties the list.
    void End();

    // Replaces the content with the template hash, normalised; never fails.
    TDocument& Load(const Value& plantilla);
    Hash Save() const;
    Hash ToJSON() const { return Save(); }
    TDocument& FromJSON(const Value& plantilla) { return Load(plantilla); }

    TDocument& MarkDirty();
    // A non-empty text names the file saved to.
    TDocument& MarkSaved(const Value& fileName = Value());

    bool IsLabelDocument() const { return cDocumentKind == "label"; }
    bool IsReportDocument() const { return cDocumentKind == "report"; }
    bool IsContinuousDocument() const { return cPaperHeightMode == "content"; }
    bool IsListDocument() const { return false; }
    std::string GetDefaultExtension() const { return ".lbl"; }

    // The layer with the integer part of the id, or layer "0".
    Hash GetLayer(const Value& layerId) const;
    std::string GetLayerCondition(const Value& layerId) const override;
    bool IsLayerVisibleInDesign(const Value& layerId) const override;

    // A new empty object of the class the type name denotes, parented to the document;
    // null for an unknown name.
    std::shared_ptr<TObjectBase> CreateObjectByType(std::string_view cTypeName);
    // The object type names a template may use, as written in "cType".
    static std::vector<std::string> TypeNames();
    // The object the record describes (by its "cType"), loaded; null when unknown.
    std::shared_ptr<TObjectBase> CreateObjectFromData(const Value& record);
    // Stacking index = 1-based position in the list.
    TDocument& NormalizeZIndex();

    // The twelve-key label sheet layout of a new document.
    static Hash DefaultLabelLayout();
    // Exactly the twelve layout keys, each converted and bounded; defaults for the rest.
    static Hash NormalizeLabelLayout(const Value& layout);
    // Layers keyed by id text, always holding layer "0".
    static Hash NormalizeLayers(const Value& layers);
    static Hash NormalizeLayer(std::int64_t nId, const Hash& entry);
    // {"tipo", "formula"} per trimmed variable name.
    static Hash NormalizeVarDefinitions(const Value& definitions);

    std::string cFormatVersion = "1.0";
    std::string cTemplateId;
    std::string cTemplateName = "Documento";
    std::string cDocumentKind = "report";
    std::string cPaperFormat = "a4";
    std::string cPaperOrientation = "portrait";
    std::string tModifiedAt;
    std::string cFileName;
    std::string cCurrentFileName;
    bool lDirty = false;
    bool lSaving = false;
    std::string tLastSavedAt;
    Number nPaperWidth = Number::Int(210);
    Number nPaperHeight = Number::Int(297);
    std::string cPaperHeightMode = "fixed";
    Number nDesignHeight = Number::Int(250);
    Number nContinuousBottomMargin = Number::Int(5);
    Number nZoom = Number::Int(100);
    bool lFitPage = true;
    bool lShowGrid = true;
    Hash hUserVars;
    Hash hAcumVars;
    Hash hImportMetadata;
    Hash hLabelLayout;
    Hash hLayers;
    // What Load could not honour, one text each (unknown object types, unusable sizes).
    std::vector<std::string> aAvisos;
    ObjectList aObjects;

  private:
    const Hash* EntradaCapa(std::int64_t nId) const;
    static std::string ValueString(const Value& value);
    static Number ValueNumber(const Value& value);
    static std::int64_t ValueInt(const Value& value);
    static bool ValueBool(const Value& value);
    static bool IsHexColor(const Value& value);
};

}  // namespace qv

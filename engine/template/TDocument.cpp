/*
 * Turns a template hash into a live document and back again. Load ends the old objects, settles
 * the paper first because format, orientation and height depend on one another, then reads
 * variables, label layout, layers and finally the objects, which are made through a table of type
 * names and numbered by their place in the list. What it has to replace or skip is noted in
 * aAvisos and loading goes on. Save passes the public fields through the same normalisers, so
 * values assigned since Load are written in normal form too. The layer queries read hLayers in
 * place and fall back on layer 0.
 */
#include "engine/template/TDocument.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/core/CodePage.h"
#include "engine/core/DateTime.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/objects/TChart.h"
#include "engine/objects/TEllipse.h"
#include "engine/objects/TFormattedText.h"
#include "engine/objects/TLine.h"
#include "engine/objects/TQvBarcode.h"
#include "engine/objects/TQvImage.h"
#include "engine/objects/TRectangle.h"
#include "engine/objects/TRichText.h"
#include "engine/objects/TTable.h"
#include "engine/objects/TText.h"

namespace qv {
namespace {

// Looked up for every object of every row.
constinit const Clave kClaveCCondition{"cCondition"};
// Both the lookup and the normaliser take a layer's id from this key first and from the key or
// index the entry stands under otherwise; they must agree, or a layer could be found under one id
// and saved under another.
constinit const Clave kClaveNId{"nId"};

// Sizes in millimetres, held upright; the search tries the turned form itself, so a landscape
// entry would be redundant.
struct PaperSize {
    const char* id;
    double width;
    double height;
};

// Searched in this order when a template gives dimensions but no format.
constexpr std::array<PaperSize, 5> kPaperSizes{{
    {"a4", 210.0, 297.0},
    {"a5", 148.0, 210.0},
    {"letter", 215.9, 279.4},
    {"ticket-80", 80.0, 200.0},
    {"ticket-58", 58.0, 200.0},
}};

constexpr double kPaperTolerance = 0.01;

template <class T>
std::shared_ptr<TObjectBase> Make(TObject* parent) {
    // Each instantiation has the same plain signature, which lets the type table hold ordinary
    // function pointers and stay constexpr.
    return std::make_shared<T>(parent);
}

// A new object class becomes loadable by adding a row to the table below; creation and TypeNames
// both walk it.
struct ObjectType {
    std::string_view name;
    std::shared_ptr<TObjectBase> (*make)(TObject*);
};

// Exact names only: "TRichText" is not a type name, the rich text's is "richText".
constexpr std::array<ObjectType, 10> kObjectTypes{{
    {"TImage", &Make<TQvImage>},
    {"TLine", &Make<TLine>},
    {"TEllipse", &Make<TEllipse>},
    {"TBarcode", &Make<TQvBarcode>},
    {"TRectangle", &Make<TRectangle>},
    {"TTable", &Make<TTable>},
    {"TChart", &Make<TChart>},
    {"TFormattedText", &Make<TFormattedText>},
    {"richText", &Make<TRichText>},
    {"TText", &Make<TText>},
}};

std::string LowerTrim(const std::string& text) {
    return LowerCase(TrimView(text));
}

std::string NormalizeDocumentKind(const std::string& text) {
    std::string kind = LowerTrim(text);
    // Whatever is not "label" becomes "report", so exactly one of IsLabelDocument and
    // IsReportDocument holds after Load.
    return kind == "label" ? kind : "report";
}

std::string NormalizePaperFormat(const std::string& text) {
    std::string format = LowerTrim(text);
    // Unlike the other normalisers this one keeps names it does not know: " A3 " gives "a3", and
    // only blank text becomes "custom".
    return format.empty() ? "custom" : format;
}

std::string NormalizeOrientation(const std::string& text) {
    return LowerTrim(text) == "landscape" ? "landscape" : "portrait";
}

std::string NormalizeHeightMode(const std::string& text) {
    return LowerTrim(text) == "content" ? "content" : "fixed";
}

// The value itself unless it lies below the bound.
Number AtLeast(const Number& n, const Number& bound) {
    // On a tie n itself is returned, not the bound.
    return CompareNumbers(n, bound) < 0 ? bound : n;
}

std::int64_t AtLeast(std::int64_t n, std::int64_t bound) {
    return n < bound ? bound : n;
}

// The first size that fits either way round, within the tolerance.
std::string InferPaperFormat(double width, double height) {
    auto near = [](double a, double b) { return std::fabs(a - b) < kPaperTolerance; };
    for (const PaperSize& size : kPaperSizes) {
        // A page of 297 by 210 fits "a4" through the second pair. The name says nothing about
        // which way round the page lies; Load works that out separately.
        if ((near(width, size.width) && near(height, size.height)) ||
            (near(width, size.height) && near(height, size.width))) {
            return size.id;
        }
    }
    return "custom";
}

// Only a logical false hides a layer in the designer.
bool NotFalse(const Value& v) {
    // Null, the number 0 and the text "false" are not logical values, so all of them leave the
    // layer visible.
    return !(v.IsLogical() && !v.AsBool());
}

std::string IdText(std::int64_t id) {
    return std::to_string(id);
}

// "Capa " and the id plus one, without overflowing at the top of the range.
std::string DefaultLayerName(std::int64_t id) {
    if (id == std::numeric_limits<std::int64_t>::max()) return "Capa 9223372036854775808";
    return "Capa " + std::to_string(id + 1);
}

// Must stay equal to what NormalizeLayer gives for id 0 and an empty entry, since GetLayer may
// return either form.
Hash DefaultLayerZero() {
    return Hash{{"nId", 0},
                {"cName", "Capa 1"},
                {"cCondition", ""},
                {"lDesignerVisible", true},
                {"cColor", "#000000"}};
}

}  // namespace

TDocument::TDocument(TObject*) {
    Init();
}

TDocument::~TDocument() {
    End();
}

TDocument& TDocument::Init() {
    // Only empty fields are filled, so a second call keeps the first timestamp and layout. Layers
    // are not filled here: until Load runs hLayers is empty and the layer queries answer with the
    // default layer.
    if (tModifiedAt.empty()) tModifiedAt = CurrentTimestamp();
    if (hLabelLayout.empty()) hLabelLayout = DefaultLabelLayout();
    return *this;
}

void TDocument::End() {
    for (const auto& objeto : aObjects) {
        // Null entries are tolerated here, in Save and in NormalizeZIndex, because the list is
        // public. Objects are shared, so one held elsewhere outlives the list but has been ended.
        if (objeto) objeto->End();
    }
    aObjects.clear();
}

TDocument& TDocument::Load(const Value& plantilla) {
    // Ending the old objects comes before any new value is read. Texts, sizes and flags whose key
    // is absent keep the value the document already had, whereas document kind, height mode,
    // variables, layout and layers start again from their defaults.
    End();
    aAvisos.clear();
    // h may refer to this hash until the end of the function, so it cannot be a temporary.
    const Hash empty;
    const Hash& h = plantilla.HashPtr() ? *plantilla.HashPtr() : empty;
    auto has = [&h](std::string_view key) { return h.Find(key); };

    if (const Value* v = has("cFormatVersion")) cFormatVersion = ValueString(*v);
    if (const Value* v = has("cTemplateId")) cTemplateId = ValueString(*v);
    if (const Value* v = has("cTemplateName")) cTemplateName = ValueString(*v);

    // Kept unconverted because a warning quotes the value as the template wrote it.
    const Value rawWidth = h.Get("nPaperWidth", Value(nPaperWidth));
    const Value rawHeight = h.Get("nPaperHeight", Value(nPaperHeight));

    cDocumentKind = NormalizeDocumentKind(ValueString(h.Get("cDocumentKind", "report")));

    // Inference happens only when the key is absent; a key that is present but blank means
    // "custom", whatever the size.
    if (const Value* v = has("cPaperFormat")) {
        cPaperFormat = NormalizePaperFormat(ValueString(*v));
    } else {
        cPaperFormat =
            InferPaperFormat(ValueNumber(rawWidth).AsDouble(), ValueNumber(rawHeight).AsDouble());
    }

    if (const Value* v = has("cPaperOrientation")) {
        cPaperOrientation = NormalizeOrientation(ValueString(*v));
    } else {
        // A square page is not wider, so it counts as portrait.
        const bool wider = CompareNumbers(ValueNumber(rawWidth), ValueNumber(rawHeight)) > 0;
        cPaperOrientation = wider ? "landscape" : "portrait";
    }

    if (const Value* v = has("tModifiedAt")) tModifiedAt = ValueString(*v);
    if (const Value* v = has("cFileName")) cFileName = ValueString(*v);
    cCurrentFileName = cFileName;

    // Must be settled before the height is checked below, since only a fixed page needs a usable
    // one.
    cPaperHeightMode = NormalizeHeightMode(ValueString(h.Get("cPaperHeightMode", "fixed")));

    // A size that is no positive number cannot lay out a page: the A4 size stands in.
    // A page that grows with its content takes its height from there.
    const auto medida = [this](const char* clave, const Value& raw, double a4, bool usada) {
        const Number n = ValueNumber(raw);
        // The test is written as "greater than zero" so that a NaN also fails it. A width of -5
        // adds a warning and becomes 210; an unused height of 0 is kept without one.
        if (!usada || n.AsDouble() > 0.0) return n;
        aAvisos.push_back(std::string("Papel: ") + clave + " no valido (" + AbreviarUtf8(JsonWrite(raw), 40) +
                          "); se usa " + NumberPlainText(Number::Real(a4, 0)));
        return Number::Real(a4, 0);
    };
    nPaperWidth = medida("nPaperWidth", rawWidth, 210.0, true);
    nPaperHeight = medida("nPaperHeight", rawHeight, 297.0, cPaperHeightMode == "fixed");

    if (const Value* v = has("nDesignHeight")) nDesignHeight = ValueNumber(*v);
    nDesignHeight = AtLeast(nDesignHeight, Number::Real(1.0, 1));
    if (const Value* v = has("nContinuousBottomMargin")) nContinuousBottomMargin = ValueNumber(*v);
    nContinuousBottomMargin = AtLeast(nContinuousBottomMargin, Number::Real(0.0, 1));

    if (const Value* v = has("lShowGrid")) lShowGrid = ValueBool(*v);

    // The shorter spelling is consulted only when the first key is absent; a present but null
    // hUserVars still wins and gives no variables.
    const Value* userVars = has("hUserVars") ? has("hUserVars") : has("UserVar");
    hUserVars = NormalizeVarDefinitions(userVars ? *userVars : Value());
    const Value* acumVars = has("hAcumVars") ? has("hAcumVars") : has("AcumVar");
    hAcumVars = NormalizeVarDefinitions(acumVars ? *acumVars : Value());

    const Value& metadata = h.Get("hImportMetadata");
    hImportMetadata = metadata.IsHash() ? metadata.AsHash() : Hash();

    hLabelLayout = NormalizeLabelLayout(h.Get("hLabelLayout"));
    hLayers = NormalizeLayers(h.Get("hLayers"));

    if (const Array* objetos = h.Get("aObjects").ArrayPtr()) {
        aObjects.reserve(objetos->size());
        std::size_t posicion = 0;
        for (const Value& record : *objetos) {
            // Counts every element, skipped ones included, so warnings name the place in the
            // template. If the second of three records is skipped, the third is "Objeto 3" in a
            // warning but gets stacking index 2.
            ++posicion;
            const std::string donde = "Objeto " + std::to_string(posicion);
            if (!record.IsHash()) {
                aAvisos.push_back(donde + ": no es un objeto JSON; se omite");
                continue;
            }
            if (auto objeto = CreateObjectFromData(record)) {
                objeto->AvisosCarga(aAvisos);
                aObjects.push_back(std::move(objeto));
            } else {
                aAvisos.push_back(donde + " ('" + AbreviarUtf8(ValueString(HGet(record, "cId", "")), 40) +
                                  "'): tipo de objeto desconocido " +
                                  AbreviarUtf8(JsonWrite(HGet(record, "cType", Value())), 40) + "; se omite");
            }
        }
    } else if (h.Find("aObjects")) {
        aAvisos.push_back("aObjects no es una lista; la plantilla queda sin objetos");
    }
    return NormalizeZIndex();
}

Hash TDocument::Save() const {
    Array objetos;
    objetos.reserve(aObjects.size());
    for (const auto& objeto : aObjects) {
        if (objeto) objetos.Add(objeto->Save());
    }
    // Session state such as the dirty flag, zoom, warnings and last save time is not written.
    return Hash{
        {"cType", "TDocument"},
        {"cFormatVersion", cFormatVersion},
        {"cTemplateId", cTemplateId},
        {"cTemplateName", cTemplateName},
        {"cDocumentKind", NormalizeDocumentKind(cDocumentKind)},
        {"cPaperFormat", NormalizePaperFormat(cPaperFormat)},
        {"cPaperOrientation", NormalizeOrientation(cPaperOrientation)},
        {"tModifiedAt", tModifiedAt},
        {"cFileName", cFileName},
        {"nPaperWidth", nPaperWidth},
        {"nPaperHeight", nPaperHeight},
        {"cPaperHeightMode", NormalizeHeightMode(cPaperHeightMode)},
        {"nDesignHeight", AtLeast(nDesignHeight, Number::Real(1.0, 1))},
        {"nContinuousBottomMargin", AtLeast(nContinuousBottomMargin, Number::Real(0.0, 1))},
        {"lShowGrid", lShowGrid},
        {"hUserVars", hUserVars},
        {"hAcumVars", hAcumVars},
        {"hImportMetadata", hImportMetadata},
        {"hLabelLayout", NormalizeLabelLayout(hLabelLayout)},
        {"hLayers", NormalizeLayers(hLayers)},
        {"aObjects", objetos},
    };
}

TDocument& TDocument::MarkDirty() {
    lDirty = true;
    return *this;
}

TDocument& TDocument::MarkSaved(const Value& fileName) {
    // Null or empty text keeps both file names, as when saving again to the same file; the flags
    // and the save time change either way.
    if (fileName.IsString() && !fileName.AsStr().empty()) {
        cFileName = fileName.AsStr().str();
        cCurrentFileName = cFileName;
    }
    lDirty = false;
    lSaving = false;
    tLastSavedAt = CurrentTimestamp();
    return *this;
}

// Every object asks for its layer on every render: the entry is found in place, without
// normalising the whole list each time. The last entry naming an id wins, as when the
// list is normalised.
const Hash* TDocument::EntradaCapa(std::int64_t nId) const {
    // The pointer leads into hLayers and holds only until that hash is changed. The scan does not
    // stop at the first match, because a later entry may name the same id.
    const Hash* found = nullptr;
    for (const Hash::Entry& e : hLayers) {
        const Hash* entry = e.value.HashPtr();
        if (!entry) continue;
        const Value* id = entry->Find(kClaveNId);
        // An entry under key "5" with nId 2 is layer 2 and is not found as 5.
        if (ValueInt(id ? *id : Value(e.key)) == nId) found = entry;
    }
    return found;
}

Hash TDocument::GetLayer(const Value& layerId) const {
    const std::int64_t nId = ValueInt(layerId);
    if (const Hash* entry = EntradaCapa(nId)) return NormalizeLayer(nId, *entry);
    // The fallback is normalised as layer 0, so asking for a missing layer 7 returns a hash whose
    // nId is 0.
    if (const Hash* zero = EntradaCapa(0)) return NormalizeLayer(0, *zero);
    return DefaultLayerZero();
}

std::string TDocument::GetLayerCondition(const Value& layerId) const {
    // Gives the same text as cCondition in GetLayer, fallback included, but without building a
    // whole layer hash. Empty text means the layer sets no condition.
    const Hash* entry = EntradaCapa(ValueInt(layerId));
    if (!entry) entry = EntradaCapa(0);
    if (!entry) return ValueString(DefaultLayerZero().Get("cCondition", ""));
    // Asked for every object of every row; most layers have none.
    const Value* condicion = entry->Find(kClaveCCondition);
    if (!condicion || (condicion->IsString() && IsBlankText(condicion->AsStringView()))) return {};
    return Trim(ValueString(*condicion));
}

bool TDocument::IsLayerVisibleInDesign(const Value& layerId) const {
    return NotFalse(GetLayer(layerId).Get("lDesignerVisible"));
}

std::vector<std::string> TDocument::TypeNames() {
    std::vector<std::string> out;
    for (const ObjectType& type : kObjectTypes) out.emplace_back(type.name);
    return out;
}

std::shared_ptr<TObjectBase> TDocument::CreateObjectByType(std::string_view cTypeName) {
    for (const ObjectType& type : kObjectTypes) {
        // The document becomes the parent of the new object but does not add it to aObjects; the
        // caller does that.
        if (type.name == cTypeName) return type.make(this);
    }
    return nullptr;
}

std::shared_ptr<TObjectBase> TDocument::CreateObjectFromData(const Value& record) {
    // A record without "cType" yields an empty name, which matches no row and ends in null.
    auto objeto = CreateObjectByType(ValueString(HGet(record, "cType", "")));
    if (!objeto) return nullptr;
    // Create runs after Load, so it works on the values from the record.
    objeto->Load(record).Create();
    return objeto;
}

TDocument& TDocument::NormalizeZIndex() {
    std::int64_t position = 0;
    for (const auto& objeto : aObjects) {
        // A null entry still uses up a number, so the index always matches the place in the list.
        // Call this again after reordering aObjects.
        ++position;
        if (objeto) objeto->nZIndex = Value::Int(position);
    }
    return *this;
}

Hash TDocument::DefaultLabelLayout() {
    // A null layout has none of the keys, so every value comes out as its default and the defaults
    // are stated in one place only.
    return NormalizeLabelLayout(Value());
}

Hash TDocument::NormalizeLabelLayout(const Value& layout) {
    // A null bound means the value may be negative, which the print offsets need. With bounds, a
    // label width of 0.4 becomes 1.0 and a left margin of -3 becomes 0.0.
    auto number = [&layout](std::string_view key, double def, const Number* bound) {
        const Number n = ValueNumber(HGet(layout, key, Value::Num(def, 1)));
        return Value(bound ? AtLeast(n, *bound) : n);
    };
    // Rows and columns never fall below 1: nColumns 0 becomes 1. By default a sheet has 3 columns
    // and 8 rows, 24 labels.
    auto integer = [&layout](std::string_view key, std::int64_t def) {
        return Value::Int(AtLeast(ValueInt(HGet(layout, key, Value::Int(def))), 1));
    };
    const Number one = Number::Real(1.0, 1);
    const Number zero = Number::Real(0.0, 1);
    const std::string flow = ValueString(HGet(layout, "cFlow", "row"));
    std::string format = Trim(ValueString(HGet(layout, "cLabelFormat", "manual")));
    if (format.empty()) format = "manual";
    return Hash{
        {"nLabelWidth", number("nLabelWidth", 70.0, &one)},
        {"nLabelHeight", number("nLabelHeight", 37.0, &one)},
        {"nColumns", integer("nColumns", 3)},
        {"nRows", integer("nRows", 8)},
        {"nMarginLeft", number("nMarginLeft", 0.0, &zero)},
        {"nMarginTop", number("nMarginTop", 0.0, &zero)},
        {"nGapHorizontal", number("nGapHorizontal", 0.0, &zero)},
        {"nGapVertical", number("nGapVertical", 0.0, &zero)},
        {"cFlow", flow == "column" ? "column" : "row"},
        {"cLabelFormat", format},
        {"nPrintOffsetX", number("nPrintOffsetX", 0.0, nullptr)},
        {"nPrintOffsetY", number("nPrintOffsetY", 0.0, nullptr)},
    };
}

// The id passed in is the one written; an nId inside the entry is ignored here, so the caller must
// have resolved it.
Hash TDocument::NormalizeLayer(std::int64_t nId, const Hash& entry) {
    std::string cName = Trim(ValueString(HGet(entry, "cName", "")));
    if (cName.empty()) cName = DefaultLayerName(nId);
    // Lower-cased before the test, so "#FF0000" is stored as "#ff0000"; text that fails the test
    // becomes black.
    const std::string color = LowerTrim(ValueString(HGet(entry, "cColor", "")));
    return Hash{{"nId", Value::Int(nId)},
                {"cName", cName},
                {"cCondition", Trim(ValueString(HGet(entry, "cCondition", "")))},
                {"lDesignerVisible", NotFalse(HGet(entry, "lDesignerVisible", true))},
                {"cColor", IsHexColor(Value(color)) ? color : "#000000"}};
}

Hash TDocument::NormalizeLayers(const Value& layers) {
    Hash result;
    // Entries that are not hashes are dropped. The result is keyed by the resolved id, not by the
    // incoming key: the list [{"nId": 3}, {}] gives layers "3" and "1", the second taking its
    // index.
    auto add = [&result](const Value& provisionalKey, const Value& entry) {
        if (!entry.IsHash()) return;
        const Value* id = entry.HashPtr()->Find(kClaveNId);
        const std::int64_t nId = ValueInt(id ? *id : provisionalKey);
        result.Set(IdText(nId), NormalizeLayer(nId, *entry.HashPtr()));
    };
    if (const Array* items = layers.ArrayPtr()) {
        for (std::size_t i = 0; i < items->size(); ++i)
            add(Value(IdText(static_cast<std::int64_t>(i))), (*items)[i]);
    } else if (const Hash* entries = layers.HashPtr()) {
        for (const Hash::Entry& e : *entries) add(Value(e.key), e.value);
    }
    // Layer 0 is what every unknown layer id falls back on, so it is added when the template lacks
    // it.
    if (!result.Has("0")) result.Set("0", DefaultLayerZero());
    return result;
}

Hash TDocument::NormalizeVarDefinitions(const Value& definitions) {
    Hash result;
    const Hash* entries = definitions.HashPtr();
    if (!entries) return result;
    for (const Hash::Entry& e : *entries) {
        // Names are trimmed before storing, so " TOTAL " and "TOTAL" become one variable and the
        // later definition stays. Other keys of a definition are not carried over.
        std::string name = Trim(e.key.view());
        if (name.empty()) continue;
        result.Set(Str(name), Hash{{"tipo", ValueString(HGet(e.value, "tipo", "texto"))},
                                   {"formula", ValueString(HGet(e.value, "formula", ""))}});
    }
    return result;
}

std::string TDocument::ValueString(const Value& value) {
    return ValueToText(value);
}

Number TDocument::ValueNumber(const Value& value) {
    return ValueToNumber(value);
}

std::int64_t TDocument::ValueInt(const Value& value) {
    return ValueToInt(value);
}

bool TDocument::ValueBool(const Value& value) {
    return ValueToBool(value);
}

bool TDocument::IsHexColor(const Value& value) {
    return TObjectBase::EsTextoColorHex(ValueString(value));
}

}  // namespace qv

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/TObject.h"
#include "engine/core/TextUtil.h"
#include "engine/core/Value.h"

namespace qv {

// The functions formulas call by name: text, number, date, file and colour helpers,
// plus the number, date and mask formatting they share. The evaluator hands over the
// upper-case name and the evaluated arguments; a rejected call answers
// "[Funcion NAME no valida]", which the evaluator turns into an error value.
//
// Several methods are named like core types (Date, Str); inside the class those types
// are spelled qv::Date and qv::Str.
class TAccesoFicheros;

class TFuncFormulas : public TObject {
  public:
    // Longest text a formula may make (by concatenation or replacement): far beyond any
    // report text, and short of exhausting memory when growth is nested.
    static constexpr std::size_t kMaxTexto = std::size_t{32} << 20;
    // What the error of such a function says after its name.
    static constexpr const char* kErrorTextoLargo = ": texto de mas de ";
    // Builds the symbol record of Barcode(content, type). The barcode builder lives in a
    // folder that depends on this one, so it is handed in rather than included.
    using BarcodeBuilder = std::function<Value(const Value& content, const Value& type)>;

    TFuncFormulas() { Init(); }
    TFuncFormulas(const TFuncFormulas&) = delete;
    TFuncFormulas& operator=(const TFuncFormulas&) = delete;
    ~TFuncFormulas() override = default;

    // Fills the registry, empties the mask cache, clears lCreated.
    TFuncFormulas& Init();
    TFuncFormulas& Create();
    // Empties both hashes and clears lCreated.
    void End();

    // Calls the function `name` (trimmed, upper-cased) with the arguments by position;
    // a non-array argument list counts as none.
    Value Ejecutar(const Value& name, const Value& args);
    Value Ejecutar(std::string_view name, std::span<const Value> args);
    Value Ejecutar(std::string_view name, const Array& args) {
        return Ejecutar(name, std::span<const Value>(args.items()));
    }

    // Date of a minus date of b in days; nil when either gives no date. For the
    // evaluator's date subtraction; not callable from formulas.
    Value DateDifference(const Value& a, const Value& b) const;

    // ---- formula functions, arguments in formula order ----
    Value Abs(const Value& x) const;
    Value AddDays(const Value& d, const Value& n) const;
    Value AllTrim(const Value& s = "") const;
    Value At(const Value& needle = "", const Value& haystack = Value()) const;
    Value RAt(const Value& needle = "", const Value& haystack = Value()) const;
    Value StrPos(const Value& haystack = "", const Value& needle = Value(),
                 const Value& n = 1) const;
    Value Barcode(const Value& content, const Value& type) const;
    Value Chr(const Value& n) const;
    Value Contains(const Value& s = "", const Value& part = Value()) const;
    Value CToD(const Value& s = "") const;
    Value Date() const;
    Value DateYMD(const Value& y, const Value& m, const Value& d) const;
    Value Dow(const Value& d) const;
    Value DToC(const Value& d) const;
    Value DToS(const Value& d) const;
    Value Empty(const Value& x) const;
    Value Exp10(const Value& x) const;
    Value rt_MemoRead(const Value& path = "") const;
    Value Hour(const Value& x = Value()) const;
    Value Int(const Value& x) const;
    Value IsNull(const Value& x) const;
    Value Left(const Value& s, const Value& n) const;
    Value Len(const Value& s = "") const;
    Value LoadFile(const Value& path = "", const Value& def = "") const;
    Value Lower(const Value& s = "") const;
    Value Upper(const Value& s = "") const;
    Value LTrim(const Value& s = "") const;
    Value RTrim(const Value& s = "") const;
    Value Max(std::span<const Value> args) const;
    Value Month(const Value& d) const;
    Value Now() const;
    // The formula function NULL (the name itself is a C macro).
    Value Null() const;
    Value Right(const Value& s, const Value& n) const;
    Value RGB(const Value& r, const Value& g, const Value& b) const;
    Value Round(const Value& x, const Value& d = 0) const;
    Value SToD(const Value& s = "") const;
    Value Str(const Value& x, const Value& width = 10, const Value& dec = 0) const;
    // count nil means every occurrence.
    Value StrTran(const Value& s = "", const Value& search = Value(), const Value& replace = "",
                  const Value& start = 1, const Value& count = Value()) const;
    // length nil means the rest of the text.
    Value SubStr(const Value& s, const Value& start, const Value& length = Value()) const;
    Value Transform(const Value& value, const Value& mask);
    Value Val(const Value& s = "") const;
    Value Year(const Value& d) const;

    // ---- shared helpers (pure) ----
    static std::string ValorAString(const Value& v);
    static bool EsNumerico(const Value& v) noexcept;
    // Element at 1-based position, or def when out of range.
    static const Value& ArgAt(std::span<const Value> args, std::size_t pos, const Value& def);
    static int NormalizarComponenteColor(const Value& v);
    static std::string ResolverRutaFichero(const Value& path);
    // Characters of UTF-8 text; an invalid byte counts as one character.
    static std::size_t LongitudTexto(std::string_view s) noexcept;
    // `count` characters from the 0-based character `offset`.
    static std::string_view SubTexto(std::string_view s, std::size_t offset,
                                     std::size_t count) noexcept;
    static Value MaxArray(std::span<const Value> args);
    static Number ExtraerNumeroInicial(std::string_view s);

    // ---- number, date and mask formatting ----
    static std::string NumeroATexto(const Number& n, int decimals);
    static int ContarDecimalesMascara(std::string_view picture) noexcept;
    static bool MascaraUsaMiles(std::string_view picture) noexcept;
    static std::string ExtraerPlantillaNumericaTransform(std::string_view mask);
    static std::string AplicarSeparadorMiles(std::string_view text, std::string_view decimal,
                                             std::string_view thousands);
    static std::string AjustarAnchoMascaraNumerica(std::string_view text, std::string_view picture);
    static bool EsMascaraFecha(std::string_view mask) noexcept;
    static std::string FormatearFechaConMascara(qv::Date d, std::string_view mask);
    static qv::Date FechaDesdeValor(const Value& v);
    static qv::Date FechaDesdeTextoSerial(std::string_view text) noexcept;
    static qv::Date FechaDesdeTextoVisible(std::string_view text);
    static std::string FormatearFechaVisible(qv::Date d);
    static std::string FormatearFechaVisibleLarga(qv::Date d);

    // Upper-case function name to display spelling; a listing, dispatch does not use it.
    Hash hFunciones;
    // Trimmed mask text to its plan {"cMask", "nDecimals", "cDecimal", "cThousands",
    // "lDateMask"}; the formatter itself reads the compiled copy below.
    Hash hTransformPlanCache;
    bool lCreated = false;
    // Empty until the barcode builder is wired in; Barcode then answers its error hash.
    BarcodeBuilder bBarcodeBuilder;
    // Where LoadFile and rt_MemoRead may read; none: anywhere. A refused file reads as a
    // missing one and is noted there for the run's warnings.
    std::shared_ptr<const TAccesoFicheros> oAccesoFicheros;

  private:
    struct TransformPlan {
        std::string cMask;
        int nDecimals = 0;
        char cDecimal = '.';
        char cThousands = '\0';  // none
        bool lDateMask = false;
        std::size_t nWidth = 0;  // characters of the picture
    };

    const TransformPlan& PlanTransform(std::string_view mask);

    TextMap<TransformPlan> plans_;
    // The mask of the previous call: a report column applies one mask to every record.
    const std::string* lastMask_ = nullptr;
    const TransformPlan* lastPlan_ = nullptr;
};

}  // namespace qv

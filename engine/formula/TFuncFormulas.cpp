/*
 * Finds a formula function by name and runs it, and implements the value, colour, file and barcode
 * functions. Ejecutar looks up the registry entry, picks arguments by position with a default for
 * missing ones, and switches to the method. Unknown names and rejected arguments come back as
 * ordinary values, mostly bracketed texts, rather than as exceptions. The conversion helpers in
 * funcformulas serve the date functions too. Init and End must clear the mask plans together with
 * the two pointers that remember the last one.
 */
#include "engine/formula/TFuncFormulas.h"

#include <array>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/core/CodePage.h"
#include "engine/core/FileSystem.h"
#include "engine/core/TAccesoFicheros.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/formula/TFuncFormulasInternal.h"

namespace qv {

namespace funcformulas {

// Rechazo("Dow") gives the text "[Funcion Dow no valida]". It is a plain string value, so its
// wording is all that sets it apart from data.
Value Rechazo(std::string_view display) {
    std::string s = "[Funcion ";
    s += display;
    s += " no valida]";
    return Value(std::move(s));
}

// For "LoadFile" this reads "[Funcion LoadFile: texto de mas de 33554432 bytes]", the limit being
// 32 << 20. It returns a string, which the caller wraps in a Value.
std::string TextoDemasiadoLargo(std::string_view display) {
    return "[Funcion " + std::string(display) + TFuncFormulas::kErrorTextoLargo +
           std::to_string(TFuncFormulas::kMaxTexto) + " bytes]";
}

// Text counts as the number it starts with; other kinds go through PlainTextNumber.
Number NumeroDe(const Value& x) {
    if (x.IsString()) return ReadLeadingNumber(x.AsStringView()).value;
    return PlainTextNumber(x);
}

std::int64_t EnteroDe(const Value& x) {
    return NumeroDe(x).Trunc();
}

// Saturates instead of wrapping. A year of 4294969320 cast directly would typically turn into a
// believable 2024; here it becomes 2147483647 and stays recognisably out of range.
int AInt(std::int64_t v) noexcept {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace funcformulas

using namespace funcformulas;

namespace {

// A new function needs an enumerator here, a row in kFunciones (with the array size raised to
// match) and a case in Ejecutar.
enum class Fn {
    Abs,
    AddDays,
    AllTrim,
    At,
    Barcode,
    Chr,
    Contains,
    CToD,
    Date,
    DateYMD,
    Dow,
    DToC,
    DToS,
    Empty,
    Exp10,
    MemoRead,
    Hour,
    Int,
    IsNull,
    Left,
    Len,
    LoadFile,
    Lower,
    LTrim,
    Max,
    Month,
    Now,
    Null,
    RAt,
    StrPos,
    Right,
    RGB,
    Round,
    RTrim,
    SToD,
    Str,
    StrTran,
    SubStr,
    Transform,
    Upper,
    Val,
    Year
};

// The key must be upper case and start with A to Z, because its first letter indexes the buckets
// in BuscarFuncion. The display spelling only feeds the listing.
struct FnEntry {
    std::string_view key;
    std::string_view display;
    Fn fn;
};

// Registry order, as the listing shows it.
constexpr std::array<FnEntry, 42> kFunciones{{
    {"ABS", "Abs", Fn::Abs},
    {"ADDDAYS", "AddDays", Fn::AddDays},
    {"ALLTRIM", "AllTrim", Fn::AllTrim},
    {"AT", "At", Fn::At},
    {"BARCODE", "Barcode", Fn::Barcode},
    {"CHR", "Chr", Fn::Chr},
    {"CONTAINS", "Contains", Fn::Contains},
    {"CTOD", "CToD", Fn::CToD},
    {"DATE", "Date", Fn::Date},
    {"DATEYMD", "DateYMD", Fn::DateYMD},
    {"DOW", "Dow", Fn::Dow},
    {"DTOC", "DToC", Fn::DToC},
    {"DTOS", "DToS", Fn::DToS},
    {"EMPTY", "Empty", Fn::Empty},
    {"EXP10", "Exp10", Fn::Exp10},
    {"RT_MEMOREAD", "rt_MemoRead", Fn::MemoRead},
    {"HOUR", "Hour", Fn::Hour},
    {"INT", "Int", Fn::Int},
    {"ISNULL", "IsNull", Fn::IsNull},
    {"LEFT", "Left", Fn::Left},
    {"LEN", "Len", Fn::Len},
    {"LOADFILE", "LoadFile", Fn::LoadFile},
    {"LOWER", "Lower", Fn::Lower},
    {"LTRIM", "LTrim", Fn::LTrim},
    {"MAX", "Max", Fn::Max},
    {"MONTH", "Month", Fn::Month},
    {"NOW", "Now", Fn::Now},
    {"NULL", "NULL", Fn::Null},
    {"RAT", "RAt", Fn::RAt},
    {"STRPOS", "StrPos", Fn::StrPos},
    {"RIGHT", "Right", Fn::Right},
    {"RGB", "RGB", Fn::RGB},
    {"ROUND", "Round", Fn::Round},
    {"RTRIM", "RTrim", Fn::RTrim},
    {"STOD", "SToD", Fn::SToD},
    {"STR", "Str", Fn::Str},
    {"STRTRAN", "StrTran", Fn::StrTran},
    {"SUBSTR", "SubStr", Fn::SubStr},
    {"TRANSFORM", "Transform", Fn::Transform},
    {"UPPER", "Upper", Fn::Upper},
    {"VAL", "Val", Fn::Val},
    {"YEAR", "Year", Fn::Year},
}};

// The registry entry of an exact upper-case name. Names are bucketed by first letter,
// so a lookup compares a handful of names at most.
const FnEntry* BuscarFuncion(std::string_view name) {
    // Built once, on the first call. The buckets hold pointers into kFunciones, which lives for
    // the whole program, so entries can be handed out freely. RAT, for example, sits in bucket 17
    // beside RIGHT, RGB and ROUND.
    static const auto buckets = [] {
        std::array<std::vector<const FnEntry*>, 26> b;
        for (const FnEntry& e : kFunciones)
            b[static_cast<std::size_t>(e.key[0] - 'A')].push_back(&e);
        return b;
    }();
    // Keeps the index below within the 26 buckets. A lower-case name also ends here as not found,
    // which is what makes Ejecutar try again in upper case.
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return nullptr;
    for (const FnEntry* e : buckets[static_cast<std::size_t>(name[0] - 'A')]) {
        if (e->key == name) return e;
    }
    return nullptr;
}

// Shared argument defaults. ArgAt returns a reference, so a default has to outlive the call that
// picks it; constants also save building a Value per call.
const Value kNil;
const Value kVacio("");
const Value kUno(1);
const Value kDiez(10);
const Value kCero(0);

}  // namespace

// The constructor runs this, and it can be run again as a reset. The file access rule and the
// barcode hook are left as they were.
TFuncFormulas& TFuncFormulas::Init() {
    hFunciones = Hash();
    for (const FnEntry& e : kFunciones) hFunciones.Set(qv::Str(e.key), Value(e.display));
    hTransformPlanCache = Hash();
    plans_.clear();
    // Reset along with plans_, since a pointer to a cached entry would dangle once the map is
    // emptied.
    lastMask_ = nullptr;
    lastPlan_ = nullptr;
    lCreated = false;
    return *this;
}

// Only raises the flag; the registry listing was already filled by Init.
TFuncFormulas& TFuncFormulas::Create() {
    lCreated = true;
    return *this;
}

// Drops the listing and the cached plans but keeps the file access rule and the barcode hook.
void TFuncFormulas::End() {
    hFunciones.clear();
    hTransformPlanCache.clear();
    plans_.clear();
    lastMask_ = nullptr;
    lastPlan_ = nullptr;
    lCreated = false;
}

Value TFuncFormulas::Ejecutar(const Value& name, const Value& args) {
    std::span<const Value> list;
    // The span looks straight into the caller's array without copying, so args must stay unchanged
    // while the function runs.
    if (const Array* a = args.ArrayPtr()) list = std::span<const Value>(a->items());
    if (name.IsString()) return Ejecutar(name.AsStringView(), list);
    // Needs a named variable: the view passed on points into this string.
    const std::string text = ValorAString(name);
    return Ejecutar(std::string_view(text), list);
}

Value TFuncFormulas::Ejecutar(std::string_view name, std::span<const Value> args) {
    // The evaluator already passes trimmed upper-case names.
    const FnEntry* entry = BuscarFuncion(name);
    // Trimming and upper-casing cost a copy, so they happen only after the exact lookup fails. "
    // left " is found on this second try.
    if (!entry) entry = BuscarFuncion(UpperCase(TrimView(name)));
    if (!entry) {
        std::string msg = "[Funcion no implementada: ";
        msg += name;
        msg += "]";
        return Value(std::move(msg));
    }
    // Positions count from 1. The default replaces only an argument that was left out: STR(5) gets
    // width 10 and 0 decimals, while an explicit nil is passed on as nil.
    auto arg = [&](std::size_t pos, const Value& def = kNil) -> const Value& {
        return ArgAt(args, pos, def);
    };
    // There is no default case, so a compiler can warn when an enumerator has none of its own.
    switch (entry->fn) {
        case Fn::Abs:
            return Abs(arg(1));
        case Fn::AddDays:
            return AddDays(arg(1), arg(2));
        case Fn::AllTrim:
            return AllTrim(arg(1, kVacio));
        case Fn::At:
            return At(arg(1, kVacio), arg(2));
        case Fn::Barcode:
            return Barcode(arg(1), arg(2));
        case Fn::Chr:
            return Chr(arg(1));
        case Fn::Contains:
            return Contains(arg(1, kVacio), arg(2));
        case Fn::CToD:
            return CToD(arg(1, kVacio));
        case Fn::Date:
            return Date();
        case Fn::DateYMD:
            return DateYMD(arg(1), arg(2), arg(3));
        case Fn::Dow:
            return Dow(arg(1));
        case Fn::DToC:
            return DToC(arg(1));
        case Fn::DToS:
            return DToS(arg(1));
        case Fn::Empty:
            return Empty(arg(1));
        case Fn::Exp10:
            return Exp10(arg(1));
        case Fn::MemoRead:
            return rt_MemoRead(arg(1, kVacio));
        case Fn::Hour:
            return Hour(arg(1));
        case Fn::Int:
            return Int(arg(1));
        case Fn::IsNull:
            return IsNull(arg(1));
        case Fn::Left:
            return Left(arg(1, kVacio), arg(2));
        case Fn::Len:
            return Len(arg(1, kVacio));
        case Fn::LoadFile:
            return LoadFile(arg(1, kVacio), arg(2, kVacio));
        case Fn::Lower:
            return Lower(arg(1, kVacio));
        case Fn::LTrim:
            return LTrim(arg(1, kVacio));
        case Fn::Max:
            // Takes the whole list, because it accepts any number of arguments.
            return Max(args);
        case Fn::Month:
            return Month(arg(1));
        case Fn::Now:
            return Now();
        case Fn::Null:
            return Null();
        case Fn::RAt:
            return RAt(arg(1, kVacio), arg(2));
        case Fn::StrPos:
            return StrPos(arg(1, kVacio), arg(2), arg(3, kUno));
        case Fn::Right:
            return Right(arg(1, kVacio), arg(2));
        case Fn::RGB:
            return RGB(arg(1), arg(2), arg(3));
        case Fn::Round:
            return Round(arg(1), arg(2, kCero));
        case Fn::RTrim:
            return RTrim(arg(1, kVacio));
        case Fn::SToD:
            return SToD(arg(1, kVacio));
        case Fn::Str:
            return Str(arg(1), arg(2, kDiez), arg(3, kCero));
        case Fn::StrTran:
            return StrTran(arg(1, kVacio), arg(2), arg(3, kVacio), arg(4, kUno), arg(5));
        case Fn::SubStr:
            return SubStr(arg(1, kVacio), arg(2), arg(3));
        case Fn::Transform:
            return Transform(arg(1), arg(2));
        case Fn::Upper:
            return Upper(arg(1, kVacio));
        case Fn::Val:
            return Val(arg(1, kVacio));
        case Fn::Year:
            return Year(arg(1));
    }
    return kNil;
}

// ---- shared helpers ----

std::string TFuncFormulas::ValorAString(const Value& v) {
    return PlainText(v);
}

bool TFuncFormulas::EsNumerico(const Value& v) noexcept {
    return IsNumericValue(v);
}

const Value& TFuncFormulas::ArgAt(std::span<const Value> args, std::size_t pos, const Value& def) {
    return pos >= 1 && pos <= args.size() ? args[pos - 1] : def;
}

// ---- values, colours, files, barcodes ----

Value TFuncFormulas::Empty(const Value& x) const {
    switch (x.kind()) {
        case Kind::Nil:
            return true;
        case Kind::Logical:
            return !x.AsBool();
        case Kind::String:
            // Text made only of blanks counts as empty, just like "".
            return IsBlankText(x.AsStringView());
        case Kind::Number:
            return x.AsNumber().IsZero();
        case Kind::Array:
            return x.ArrayPtr()->empty();
        case Kind::Hash:
            return x.HashPtr()->empty();
        // Kinds without a case above, dates and timestamps among them, count as filled.
        default:
            return false;
    }
}

Value TFuncFormulas::IsNull(const Value& x) const {
    return x.IsNil();
}

Value TFuncFormulas::Null() const {
    return kNil;
}

namespace {

// The later argument `b` is greater than the kept `a`. Numeric values compare as
// numbers; other values only within their own kind (a different kind never wins).
bool MayorQue(const Value& b, const Value& a) {
    if (IsNumericValue(a) && IsNumericValue(b)) {
        return CompareNumbers(NumeroDe(b), NumeroDe(a)) > 0;
    }
    // With mixed kinds the kept value stays, so order matters: MAX("abc", 5) gives "abc" and
    // MAX(5, "abc") gives 5.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::String:
            return CollateCompare(b.AsStringView(), a.AsStringView()) > 0;
        case Kind::Logical:
            return b.AsBool() && !a.AsBool();
        case Kind::Date:
            return b.AsDate() > a.AsDate();
        case Kind::Timestamp:
            return b.AsTimestamp() > a.AsTimestamp();
        default:
            return false;
    }
}

}  // namespace

// Keeps a pointer to the best argument so far and copies only at the end. A tie keeps the earlier
// argument, and the winner is returned in its own kind, not converted to a number. An empty list
// gives nil.
Value TFuncFormulas::MaxArray(std::span<const Value> args) {
    if (args.empty()) return kNil;
    const Value* best = &args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (MayorQue(args[i], *best)) best = &args[i];
    }
    return *best;
}

Value TFuncFormulas::Max(std::span<const Value> args) const {
    return MaxArray(args);
}

// Clamps to 0..255 before narrowing to int: 300 becomes 255 and -5 becomes 0. RGB relies on this
// range to index its digit table.
int TFuncFormulas::NormalizarComponenteColor(const Value& v) {
    const std::int64_t n = EnteroDe(v);
    return n < 0 ? 0 : n > 255 ? 255 : static_cast<int>(n);
}

Value TFuncFormulas::RGB(const Value& r, const Value& g, const Value& b) const {
    if (r.IsNil() || g.IsNil() || b.IsNil()) return Rechazo("RGB");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "#";
    // Each component gives two hex digits, high half first: 128 splits into 8 and 0, so RGB(255,
    // 128, 0) is "#ff8000".
    for (const Value* c : {&r, &g, &b}) {
        const int n = NormalizarComponenteColor(*c);
        out.push_back(kHex[n >> 4]);
        out.push_back(kHex[n & 15]);
    }
    return Value(std::move(out));
}

// Returns the first candidate that exists: the path as written, then the same path under public/,
// then, if it already starts with public/ in any letter case, that prefix rewritten in lower case.
// "Public/a.png" thus tries Public/a.png, public/Public/a.png and public/a.png. A blank path or no
// match gives "".
std::string TFuncFormulas::ResolverRutaFichero(const Value& path) {
    const std::string text = ValorAString(path);
    const std::string_view p = TrimView(text);
    if (p.empty()) return "";
    auto nativa = [](std::string s) {
        for (char& c : s) {
            if (c == '/') c = kPathSeparator;
        }
        return s;
    };
    std::string candidatos[3];
    std::size_t n = 0;
    candidatos[n++] = nativa(std::string(p));
    candidatos[n++] = nativa("public/" + std::string(p));
    if (p.size() >= 7 && LowerCase(p.substr(0, 7)) == "public/") {
        candidatos[n++] = nativa("public/" + std::string(p.substr(7)));
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (FileExists(candidatos[i])) return candidatos[i];
    }
    return "";
}

Value TFuncFormulas::LoadFile(const Value& path, const Value& def) const {
    const std::string found = ResolverRutaFichero(path);
    if (found.empty()) return Value(ValorAString(def));
    // Checks the resolved path, the one about to be read, since it may differ from the text in the
    // formula. A refusal is noted and then answers the default, as a missing file does.
    if (oAccesoFicheros && !oAccesoFicheros->Permitido(found)) {
        oAccesoFicheros->AnotarRechazo(found);
        return Value(ValorAString(def));
    }
    // A file longer than any text may be is an error value; a failed read leaves it empty.
    std::error_code ec;
    // The error_code form does not throw. If the size cannot be had, the check below is skipped
    // and the read is still attempted.
    const std::uintmax_t size = std::filesystem::file_size(found, ec);
    if (!ec && size > kMaxTexto) return Value(TextoDemasiadoLargo("LoadFile"));
    std::string content;
    ReadWholeFile(found, content, nullptr, kMaxTexto);
    return Value(std::move(content));
}

// A missing or refused file gives empty text.
Value TFuncFormulas::rt_MemoRead(const Value& path) const {
    return LoadFile(path, kVacio);
}

// Failure is a hash with an "error" key, not the bracketed text of Rechazo. It covers a nil
// argument as well as a library with no builder wired in.
Value TFuncFormulas::Barcode(const Value& content, const Value& type) const {
    if (!content.IsNil() && !type.IsNil() && bBarcodeBuilder) return bBarcodeBuilder(content, type);
    return Hash{{"tipo", "barcode"}, {"error", "Funcion Barcode no valida"}};
}

}  // namespace qv

#include "engine/core/Json.h"

// Texts are copied to the output sixteen bytes at a time up to the next character that
// needs escaping: a picture's data URI of a few hundred KB on every page is mostly that.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <ostream>
#include <cmath>
#include <vector>

#include "engine/core/CodePage.h"

namespace qv {
namespace {

class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
public:
    bool Null() { return Put(Value()); }
    bool Bool(bool b) { return Put(Value(b)); }
    bool Int(int i) { return Put(Value(i)); }
    bool Uint(unsigned u) { return Put(Value(u)); }
    bool Int64(std::int64_t i) { return Put(Value::Int(i)); }
    bool Uint64(std::uint64_t u) { return Put(Value(static_cast<unsigned long long>(u))); }
    bool Double(double d) { return Put(Value(d)); }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        Number n;
        if (!ParseJsonNumber(std::string_view(s, len), n)) {
            failure_ = "invalid number";
            return false;
        }
        return Put(Value(n));
    }
    bool String(const char* s, rapidjson::SizeType len, bool) { return Put(Value(std::string_view(s, len))); }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        frames_.back().key = Str(std::string_view(s, len));
        return true;
    }
    bool StartObject() { return Open(Value(qv::Hash())); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(Value(qv::Array())); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    Value TakeRoot() { return std::move(root_); }
    const std::string& failure() const { return failure_; }

private:
    struct Frame {
        Value container;
        Str key;
    };

    bool Put(Value v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& f = frames_.back();
        if (Array* a = f.container.ArrayPtr()) {
            a->Add(std::move(v));
        } else {
            f.container.HashPtr()->Set(std::move(f.key), std::move(v));
        }
        return true;
    }
    bool Open(Value container) {
        if (frames_.size() >= kJsonMaxDepth) {
            failure_ = "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels";
            return false;
        }
        frames_.push_back(Frame{std::move(container), Str()});
        return true;
    }
    bool Close() {
        Value done = std::move(frames_.back().container);
        frames_.pop_back();
        return Put(std::move(done));
    }

    std::vector<Frame> frames_;
    Value root_;
    std::string failure_;
};

void Locate(std::string_view text, JsonError& e) {
    e.line = 1;
    std::size_t lineStart = 0;
    const std::size_t end = e.offset < text.size() ? e.offset : text.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++e.line;
            lineStart = i + 1;
        }
    }
    e.column = e.offset - lineStart + 1;
}

// JSON output is always UTF-8: bytes that are not become U+FFFD.
template <class Writer>
void EscribirTexto(Writer& w, std::string_view s, bool clave) {
    std::string reparado;
    if (!IsValidUtf8(s)) {
        reparado = RepararUtf8(s);
        s = reparado;
    }
    const auto n = static_cast<rapidjson::SizeType>(s.size());
    if (clave) {
        w.Key(s.data(), n);
    } else {
        w.String(s.data(), n);
    }
}

template <class Writer>
void WriteValue(Writer& w, const Value& v, std::size_t depth) {
    switch (v.kind()) {
        case Kind::Nil:
        case Kind::Callable:
        case Kind::Object: w.Null(); break;
        case Kind::Logical: w.Bool(v.AsBool()); break;
        case Kind::Number: {
            const Number n = v.AsNumber();
            if (!n.isInt && !std::isfinite(n.d)) {
                w.Null();
            } else {
                const std::string t = NumberText(n);
                w.RawValue(t.data(), t.size(), rapidjson::kNumberType);
            }
            break;
        }
        case Kind::String: {
            EscribirTexto(w, v.AsStr().view(), false);
            break;
        }
        case Kind::Date: {
            const std::string t = DateIsoText(v.AsDate());
            w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
            break;
        }
        case Kind::Timestamp: {
            const std::string t = TimestampIsoText(v.AsTimestamp());
            w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
            break;
        }
        case Kind::Array: {
            if (depth >= kJsonMaxDepth) {
                w.Null();
                break;
            }
            w.StartArray();
            for (const Value& item : *v.ArrayPtr()) WriteValue(w, item, depth + 1);
            w.EndArray();
            break;
        }
        case Kind::Hash: {
            if (depth >= kJsonMaxDepth) {
                w.Null();
                break;
            }
            w.StartObject();
            for (const Hash::Entry& e : *v.HashPtr()) {
                EscribirTexto(w, e.key.view(), true);
                WriteValue(w, e.value, depth + 1);
            }
            w.EndObject();
            break;
        }
    }
}

}  // namespace

std::string JsonError::Describe() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

namespace {

// A zero written with a huge exponent ("0e400", "-0.0E+999") is zero, yet the reader
// refuses it as too big. Such numbers (outside strings) are rewritten as "0" padded with
// blanks, so every position in the text stays where it was. Empty when there are none.
std::string CerosConExponenteGrande(std::string_view text) {
    std::string out;
    bool enTexto = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (enTexto) {
            if (c == '\\') ++i;
            else if (c == '"') enTexto = false;
            continue;
        }
        if (c == '"') {
            enTexto = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t fin = i;
        while (fin < text.size() && (std::isdigit(static_cast<unsigned char>(text[fin])) || text[fin] == '-' ||
                                     text[fin] == '+' || text[fin] == '.' || text[fin] == 'e' || text[fin] == 'E')) {
            ++fin;
        }
        const std::string_view numero = text.substr(i, fin - i);
        const std::size_t e = numero.find_first_of("eE");
        const std::string_view mantisa = numero.substr(0, e);
        // Only a positive exponent beyond what a double holds is refused.
        std::string_view exponente = e == std::string_view::npos ? std::string_view() : numero.substr(e + 1);
        if (exponente.starts_with('+')) exponente.remove_prefix(1);
        const bool grande = !exponente.empty() && exponente.find_first_not_of("0123456789") == std::string_view::npos &&
                            exponente.find_first_not_of('0') != std::string_view::npos &&
                            (exponente.size() - exponente.find_first_not_of('0') > 3 ||
                             std::stoi(std::string(exponente)) > 300);
        const bool cero = grande && mantisa.find_first_not_of("-0.") == std::string_view::npos &&
                          mantisa.find('0') != std::string_view::npos;
        if (cero) {
            if (out.empty()) out.assign(text);
            out.replace(i, numero.size(), "0" + std::string(numero.size() - 1, ' '));
        }
        i = fin - 1;
    }
    return out;
}

JsonReadResult Leer(std::string_view text) {
    JsonReadResult out;
    ValueBuilder builder;
    rapidjson::MemoryStream ms(text.data(), text.size());
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    const rapidjson::ParseResult r = reader.Parse<kFlags>(ms, builder);
    if (r.IsError()) {
        out.error.offset = r.Offset();
        out.error.message = r.Code() == rapidjson::kParseErrorTermination && !builder.failure().empty()
                                ? builder.failure()
                                : rapidjson::GetParseError_En(r.Code());
        // A raw control character inside a string is not an escape: name it.
        if (r.Code() == rapidjson::kParseErrorStringEscapeInvalid ||
            r.Code() == rapidjson::kParseErrorStringInvalidEncoding) {
            for (std::size_t at : {r.Offset(), r.Offset() - 1}) {
                if (at < text.size() && static_cast<unsigned char>(text[at]) < 0x20) {
                    static const char kHex[] = "0123456789ABCDEF";
                    const unsigned char b = static_cast<unsigned char>(text[at]);
                    out.error.offset = at;
                    out.error.message = std::string("control character U+00") + kHex[b >> 4] + kHex[b & 15] +
                                        " in a string (write it escaped)";
                    break;
                }
            }
        }
        Locate(text, out.error);
        return out;
    }
    // The reader stops at a NUL byte as if the text ended there.
    if (ms.Tell() < text.size()) {
        out.error.offset = ms.Tell();
        out.error.message = "unexpected NUL byte";
        Locate(text, out.error);
        return out;
    }
    out.ok = true;
    out.value = builder.TakeRoot();
    return out;
}

}  // namespace

JsonReadResult JsonRead(std::string_view text) {
    // A UTF-8 byte-order mark is no part of the document; positions count after it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string ceros = CerosConExponenteGrande(text);
    return Leer(ceros.empty() ? text : std::string_view(ceros));
}

std::string JsonWrite(const Value& v, bool pretty) {
    rapidjson::StringBuffer buf;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
        w.SetIndent(' ', 2);
        WriteValue(w, v, 0);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        WriteValue(w, v, 0);
    }
    return std::string(buf.GetString(), buf.GetSize());
}

void PrintTo(const Value& v, std::ostream* os) {
    *os << KindName(v.kind()) << ' ' << JsonWrite(v);
}

void PrintTo(const Hash& h, std::ostream* os) {
    PrintTo(Value(h), os);
}

void PrintTo(const Array& a, std::ostream* os) {
    PrintTo(Value(a), os);
}

}  // namespace qv

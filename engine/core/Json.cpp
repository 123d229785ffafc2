#include "engine/core/Json.h"

// The reader skips blanks and copies texts sixteen bytes at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/core/CodePage.h"

namespace qv {
namespace {

// Numbers as their text, so that they keep the decimals written; no recursion.
constexpr unsigned kFlagsLectura = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// Receives the reader's events. A handler that returns false stops the parse with
// kParseErrorTermination, and failure_ then holds the reason for Leer to report.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
public:
    bool Null() { return Put(Value()); }
    bool Bool(bool b) { return Put(Value(b)); }
    bool Int(int i) { return Put(Value(i)); }
    bool Uint(unsigned u) { return Put(Value(u)); }
    bool Int64(std::int64_t i) { return Put(Value::Int(i)); }
    bool Uint64(std::uint64_t u) { return Put(Value(static_cast<unsigned long long>(u))); }
    bool Double(double d) { return Put(Value(d)); }
    // Leer asks for numbers as strings, so they arrive here as written, which is how 12.50 keeps
    // its two decimals.
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        Number n;
        if (!ParseJsonNumber(std::string_view(s, len), n)) {
            failure_ = "invalid number";
            return false;
        }
        return Put(Value(n));
    }
    bool String(const char* s, rapidjson::SizeType len, bool) { return Put(Value(std::string_view(s, len))); }
    // The key waits in the open frame until its value is complete, which for a nested container is
    // only at its Close.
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

    // Places a finished value: as the root when nothing is open, else at the end of the open array
    // or under the waiting key of the open hash.
    bool Put(Value v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& f = frames_.back();
        if (Array* a = f.container.ArrayPtr()) {
            a->Add(std::move(v));
        } else {
            // Open is only given arrays and hashes, so a container that is not an array has a hash
            // pointer.
            f.container.HashPtr()->Set(std::move(f.key), std::move(v));
        }
        return true;
    }
    bool Open(Value container) {
        // Checked before the push: 512 containers may be open at once and the 513th ends the
        // parse.
        if (frames_.size() >= kJsonMaxDepth) {
            failure_ = "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels";
            return false;
        }
        frames_.push_back(Frame{std::move(container), Str()});
        return true;
    }
    // A container joins its parent only once complete. The frame must be popped before Put, or the
    // container would be put into its own emptied frame instead of the parent's.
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

// The writer's output: bytes go in through a pointer with one room check per item (a
// page is hundreds of kilobytes of short keys and values). It writes over the string
// from `at` on and leaves what lies past the end (the caller cuts it): a buffer used
// again is not cleared, which would zero what is written over anyway.
class Salida {
public:
    Salida(std::string& s, std::size_t at) : s_(s), n_(at) {
        if (s_.size() < n_ + 256) s_.resize(n_ + 256);
    }
    Salida(const Salida&) = delete;
    Salida& operator=(const Salida&) = delete;

    char* Room(std::size_t k) {
        if (k > s_.size() - n_) [[unlikely]] Grow(k);
        return s_.data() + n_;
    }
    void Advance(std::size_t k) noexcept { n_ += k; }
    void Put(char c) {
        *Room(1) = c;
        ++n_;
    }
    void Append(const char* p, std::size_t k) {
        std::memcpy(Room(k), p, k);
        n_ += k;
    }
    void Append(std::string_view v) { Append(v.data(), v.size()); }
    std::size_t Size() const noexcept { return n_; }
    // The last k bytes written.
    const char* Ultimos(std::size_t k) const noexcept { return s_.data() + n_ - k; }

private:
    [[gnu::noinline]] void Grow(std::size_t k) { s_.resize(std::max(s_.size() * 2, n_ + k)); }

    std::string& s_;
    std::size_t n_;  // where the next byte goes; s_ is longer
};

// Whether a word holds a byte that is not plain printable ASCII or that needs an escape
// ('"', '\\'). Each test is exact for the word as a whole, which is all that is asked.
template <class W>
constexpr W Especiales(W w) noexcept {
    constexpr W unos = static_cast<W>(0x0101010101010101ull);
    constexpr W altos = static_cast<W>(0x8080808080808080ull);
    const auto cero = [](W v) { return (v - unos) & ~v & altos; };
    return (w & altos) | ((w - unos * 0x20) & ~w & altos) | cero(w ^ (unos * '"')) | cero(w ^ (unos * '\\'));
}

// True when a text of 16 bytes or more can be copied as it is: ASCII from 0x20 up,
// without '"' or '\\'. The last block overlaps the one before rather than going byte
// by byte.
bool Llano(const char* p, std::size_t n) noexcept {
#if defined(__SSE2__)
    const __m128i espacio = _mm_set1_epi8(0x20);
    const __m128i comilla = _mm_set1_epi8('"');
    const __m128i barra = _mm_set1_epi8('\\');
    // Signed: the bytes from 0x80 up count as below 0x20 too.
    const auto especial = [&](const char* q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(v, espacio), _mm_or_si128(_mm_cmpeq_epi8(v, comilla), _mm_cmpeq_epi8(v, barra))));
    };
    for (std::size_t i = 0; i + 16 < n; i += 16) {
        if (especial(p + i)) return false;
    }
    return especial(p + n - 16) == 0;
#else
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (Especiales(w)) return false;
    }
    std::uint64_t w;
    std::memcpy(&w, p + n - 8, sizeof w);
    return Especiales(w) == 0;
#endif
}

// A text of sizeof(W) to 2 * sizeof(W) bytes as two words that overlap at its end:
// copied to `d` when it can go as it is.
template <class W>
[[gnu::always_inline]] inline bool CopiaSolapada(char* d, const char* p, std::size_t n) noexcept {
    W a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + n - sizeof b, sizeof b);
    if (Especiales(a) | Especiales(b)) return false;
    std::memcpy(d, &a, sizeof a);
    std::memcpy(d + n - sizeof b, &b, sizeof b);
    return true;
}

// Copies the text to `d` (which has room for it) when it can go as it is; false when
// not. Short texts, most keys and values, are tested with words that overlap at the end
// as they are copied.
[[gnu::always_inline]] inline bool CopiaLlana(char* d, const char* p, std::size_t n) noexcept {
    if (n > 16) {
        if (!Llano(p, n)) return false;
        std::memcpy(d, p, n);
        return true;
    }
    if (n >= 8) return CopiaSolapada<std::uint64_t>(d, p, n);
    if (n >= 4) return CopiaSolapada<std::uint32_t>(d, p, n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
        d[i] = p[i];
    }
    return true;
}

// The texts of the doubles written last on this thread: a page's coordinates and sizes
// come back record after record, and a double's shortest digits cost more than all the
// rest of its writing. n == 0: a free slot.
struct NumeroEscrito {
    std::uint64_t bits;
    std::uint16_t dec;
    std::uint8_t n;
    char texto[21];
};
thread_local std::array<NumeroEscrito, 1024> tNumeros{};

inline NumeroEscrito& RanuraDe(std::uint64_t bits, std::uint16_t dec) noexcept {
    const std::uint64_t h = (bits ^ (std::uint64_t{dec} << 52)) * 0x9E3779B97F4A7C15ull;
    return tNumeros[static_cast<std::size_t>(h >> 54)];
}

// The escapes of the documents written so far (rapidjson's): \b \t \n \f \r, \u00XX
// (capital hex) for the other control characters, \" and \\; every other byte as it is.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

// JSON text with the layout of rapidjson's Writer (compact) or PrettyWriter (two blanks
// per level, starting `nivelBase` levels in).
template <bool Pretty>
class Escritor {
public:
    // `plantillas`: whether derived hashes are written from their prototype's text. Not
    // while writing such a text: a value holding itself would make one for every depth.
    Escritor(std::string& out, std::size_t at, std::size_t nivelBase, bool plantillas = true)
        : out_(out, at), nivelBase_(nivelBase), conPlantillas_(plantillas) {}

    std::size_t Fin() const noexcept { return out_.Size(); }

    void Valor(const Value& v, std::size_t depth) {
        switch (v.kind()) {
            case Kind::Nil:
            case Kind::Callable:
            case Kind::Object: out_.Append("null", 4); break;
            case Kind::Logical: v.AsBool() ? out_.Append("true", 4) : out_.Append("false", 5); break;
            case Kind::Number: Numero(v.AsNumber()); break;
            case Kind::String: Texto(v.AsStr().view()); break;
            case Kind::Date: Escapado(DateIsoText(v.AsDate())); break;
            case Kind::Timestamp: Escapado(TimestampIsoText(v.AsTimestamp())); break;
            case Kind::Array: {
                if (depth >= kJsonMaxDepth) {
                    out_.Append("null", 4);
                    break;
                }
                const Array& a = *v.ArrayPtr();
                out_.Put('[');
                for (std::size_t i = 0; i < a.size(); ++i) {
                    if (i > 0) out_.Put(',');
                    if constexpr (Pretty) Sangria(depth + 1);
                    Valor(a[i], depth + 1);
                }
                if constexpr (Pretty) {
                    if (!a.empty()) Sangria(depth);
                }
                out_.Put(']');
                break;
            }
            case Kind::Hash: {
                if (depth >= kJsonMaxDepth) {
                    out_.Append("null", 4);
                    break;
                }
                const Hash& h = *v.HashPtr();
                if (conPlantillas_ && h.PrototipoId() && Derivado(h, depth)) break;
                out_.Put('{');
                std::size_t i = 0;
                for (const Hash::Entry& e : h) {
                    Clave(i++, e.key, depth);
                    Valor(e.value, depth + 1);
                }
                Cierre(h.empty(), depth);
                break;
            }
        }
    }

private:
    // The text of a prototype's entries at some depth, for the hashes derived from it:
    // they differ from it in a few values (a row of a table), so the rest is copied.
    struct Plantilla {
        const void* id = nullptr;
        std::size_t depth = 0;
        std::string texto;
        std::vector<std::size_t> inicio;    // entry i is [inicio[i], inicio[i + 1])
        std::vector<std::size_t> finClave;  // where its comma, key and colon end
    };
    static constexpr std::size_t kMaxPlantillas = 64;

    // Entry i's key: what comes before its value.
    void Clave(std::size_t i, const Str& key, std::size_t depth) {
        if (i > 0) out_.Put(',');
        if constexpr (Pretty) Sangria(depth + 1);
        Texto(key.view());
        if constexpr (Pretty) {
            out_.Append(": ", 2);
        } else {
            out_.Put(':');
        }
    }

    void Cierre(bool vacio, std::size_t depth) {
        if constexpr (Pretty) {
            if (!vacio) Sangria(depth);
        }
        out_.Put('}');
    }

    // A derived hash: its prototype's text, with the values it holds itself written in
    // their places. False when there is no room for another prototype's text.
    bool Derivado(const Hash& h, std::size_t depth) {
        const Plantilla* t = PlantillaDe(h, depth);
        if (!t) return false;
        // The positions go on a stack shared with the hashes below, which push theirs
        // above these and take them off again.
        const std::size_t primero = propios_.size();
        h.PorCadaPropio([&](std::size_t i) { propios_.push_back(i); });
        const std::size_t ultimo = propios_.size();
        if (!std::is_sorted(propios_.begin() + primero, propios_.end())) std::sort(propios_.begin() + primero, propios_.end());
        out_.Put('{');
        const char* texto = t->texto.data();
        std::size_t desde = 0;
        for (std::size_t k = primero; k < ultimo; ++k) {
            const std::size_t i = propios_[k];
            // The entries since the last value of its own, and this one's key.
            out_.Append(texto + t->inicio[desde], t->finClave[i] - t->inicio[desde]);
            Valor(h.ValueAt(i), depth + 1);
            desde = i + 1;
        }
        propios_.resize(primero);
        out_.Append(texto + t->inicio[desde], t->inicio.back() - t->inicio[desde]);
        Cierre(h.empty(), depth);
        return true;
    }

    // Written with the very functions that write any entry, so the bytes are the same.
    const Plantilla* PlantillaDe(const Hash& h, std::size_t depth) {
        const void* id = h.PrototipoId();
        for (std::size_t k = 0; k < plantillas_.size(); ++k) {
            const std::size_t j = (ultima_ + k) % plantillas_.size();
            if (plantillas_[j]->id == id && plantillas_[j]->depth == depth) {
                ultima_ = j;
                return plantillas_[j].get();
            }
        }
        if (plantillas_.size() >= kMaxPlantillas) return nullptr;
        const std::optional<Hash> prototipo = h.Prototipo();
        Plantilla& t = *plantillas_.emplace_back(std::make_unique<Plantilla>());
        t.id = id;
        t.depth = depth;
        t.inicio.reserve(prototipo->size() + 1);
        t.finClave.reserve(prototipo->size());
        {
            Escritor escritor(t.texto, 0, nivelBase_, false);
            std::size_t i = 0;
            for (const Hash::Entry& e : *prototipo) {
                t.inicio.push_back(escritor.out_.Size());
                escritor.Clave(i++, e.key, depth);
                t.finClave.push_back(escritor.out_.Size());
                escritor.Valor(e.value, depth + 1);
            }
            t.inicio.push_back(escritor.out_.Size());
        }
        ultima_ = plantillas_.size() - 1;
        return &t;
    }

    void Sangria(std::size_t nivel) {
        const std::size_t blancos = 2 * (nivelBase_ + nivel);
        char* p = out_.Room(blancos + 1);
        p[0] = '\n';
        std::memset(p + 1, ' ', blancos);
        out_.Advance(blancos + 1);
    }

    [[gnu::always_inline]] void Texto(std::string_view s) {
        char* p = out_.Room(s.size() + 2);
        p[0] = '"';
        if (CopiaLlana(p + 1, s.data(), s.size())) [[likely]] {
            p[s.size() + 1] = '"';
            out_.Advance(s.size() + 2);
            return;
        }
        TextoEspecial(s);
    }

    // JSON output is always UTF-8: bytes that are not become U+FFFD.
    [[gnu::noinline]] void TextoEspecial(std::string_view s) {
        if (!IsValidUtf8(s)) {
            Escapado(RepararUtf8(s));
            return;
        }
        Escapado(s);
    }

    // Runs without a character to escape go sixteen bytes at a time: a long text with a
    // line break or a quote in it is mostly such runs.
    void Escapado(std::string_view s) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        char* const inicio = out_.Room(6 * s.size() + 2);
        char* p = inicio;
        *p++ = '"';
        const char* q = s.data();
        const char* const fin = q + s.size();
        while (q < fin) {
#if defined(__SSE2__)
            if (fin - q >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
                const int especiales = _mm_movemask_epi8(_mm_or_si128(
                    control, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
                if (especiales == 0) {
                    p += 16;
                    q += 16;
                    continue;
                }
                const int llanos = std::countr_zero(static_cast<unsigned>(especiales));
                p += llanos;
                q += llanos;
            }
#endif
            const auto b = static_cast<unsigned char>(*q++);
            const char e = kEscapes[b];
            if (e == 0) {
                *p++ = static_cast<char>(b);
                continue;
            }
            *p++ = '\\';
            *p++ = e;
            if (e == 'u') {
                *p++ = '0';
                *p++ = '0';
                *p++ = kHex[b >> 4];
                *p++ = kHex[b & 15];
            }
        }
        *p++ = '"';
        out_.Advance(static_cast<std::size_t>(p - inicio));
    }

    void Numero(const Number& n) {
        if (n.isInt) {
            char* const inicio = out_.Room(24 + std::size_t{n.dec});
            char* p = std::to_chars(inicio, inicio + 24, n.i).ptr;
            if (n.dec > 0) {
                *p++ = '.';
                std::memset(p, '0', n.dec);
                p += n.dec;
            }
            out_.Advance(static_cast<std::size_t>(p - inicio));
            return;
        }
        const auto bits = std::bit_cast<std::uint64_t>(n.d);
        NumeroEscrito& visto = RanuraDe(bits, n.dec);
        if (visto.n != 0 && visto.bits == bits && visto.dec == n.dec) {
            std::memcpy(out_.Room(sizeof visto.texto), visto.texto, sizeof visto.texto);
            out_.Advance(visto.n);
            return;
        }
        if (!std::isfinite(n.d)) {
            out_.Append("null", 4);
            return;
        }
        const std::size_t k = Real(n);
        if (k <= sizeof visto.texto) {
            visto.bits = bits;
            visto.dec = n.dec;
            visto.n = static_cast<std::uint8_t>(k);
            std::memcpy(visto.texto, out_.Ultimos(k), k);
        }
    }

    // NumberText's digits without its strings: the shortest form of a double already has
    // no more decimals than it carries nearly always, and then only wants zeros after it.
    // The bytes written.
    [[gnu::noinline]] std::size_t Real(const Number& n) {
        char buf[512];
        const char* fin = std::to_chars(buf, buf + sizeof buf, n.d, std::chars_format::fixed).ptr;
        const char* digitos = buf;
        if (*digitos == '-') ++digitos;
        const char* punto = std::find(digitos, fin, '.');
        const std::size_t decimales = punto == fin ? 0 : static_cast<std::size_t>(fin - punto - 1);
        if (decimales > n.dec) {
            // Rounded to fewer decimals: NumberText's own way.
            const std::string t = NumberText(n);
            out_.Append(t);
            return t.size();
        }
        // -0 is written as 0, as NumberText does.
        const char* desde = n.d == 0 ? digitos : buf;
        const std::size_t k = static_cast<std::size_t>(fin - desde);
        char* const inicio = out_.Room(k + 1 + n.dec);
        char* p = inicio;
        std::memcpy(p, desde, k);
        p += k;
        if (n.dec > 0) {
            if (decimales == 0) *p++ = '.';
            std::memset(p, '0', n.dec - decimales);
            p += n.dec - decimales;
        }
        out_.Advance(static_cast<std::size_t>(p - inicio));
        return static_cast<std::size_t>(p - inicio);
    }

    Salida out_;
    const std::size_t nivelBase_;
    const bool conPlantillas_;
    // Their addresses are held while values below are written. Not a deque: an empty one
    // allocates, and most values written hold no derived hash.
    std::vector<std::unique_ptr<Plantilla>> plantillas_;
    std::size_t ultima_ = 0;
    std::vector<std::size_t> propios_;
};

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
    // Every exponent follows a digit (or a point): most texts have none, and the walk
    // below costs several times this look.
    bool exponente = false;
    for (std::size_t i = 1; i < text.size() && !exponente; ++i) {
        if ((text[i] | 0x20) != 'e') continue;
        const char p = text[i - 1];
        exponente = (p >= '0' && p <= '9') || p == '.';
    }
    if (!exponente) return out;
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
    const rapidjson::ParseResult r = reader.Parse<kFlagsLectura>(ms, builder);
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

namespace {

// The text as the reader takes it. A UTF-8 byte-order mark is no part of the document
// (positions count after it); `ceros` holds the text when it had to be rewritten.
std::string_view Preparado(std::string_view text, std::string& ceros) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ceros = CerosConExponenteGrande(text);
    return ceros.empty() ? text : std::string_view(ceros);
}

// Follows the reader's events as ValueBuilder does, keeping only the top level's keys:
// the same texts pass and fail (numbers are checked as ValueBuilder reads them, and
// nesting is bounded the same way).
class LectorClaves : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LectorClaves> {
  public:
    explicit LectorClaves(JsonObjetoLeido& out) : out_(out) {}
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        Number n;
        return ParseJsonNumber(std::string_view(s, len), n);
    }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        if (nivel_ == 1) out_.claves.emplace_back(s, len);
        return true;
    }
    bool StartObject() { return Abrir(true); }
    bool EndObject(rapidjson::SizeType) { return Cerrar(); }
    bool StartArray() { return Abrir(false); }
    bool EndArray(rapidjson::SizeType) { return Cerrar(); }

  private:
    bool Abrir(bool objeto) {
        if (nivel_ >= kJsonMaxDepth) return false;
        if (nivel_ == 0) out_.objeto = objeto;
        if (nivel_ == 1) out_.anidado = true;
        ++nivel_;
        return true;
    }
    bool Cerrar() {
        --nivel_;
        return true;
    }

    JsonObjetoLeido& out_;
    std::size_t nivel_ = 0;
};

}  // namespace

JsonObjetoLeido JsonLeerClaves(std::string_view text) {
    std::string ceros;
    text = Preparado(text, ceros);
    JsonObjetoLeido out;
    LectorClaves lector(out);
    rapidjson::MemoryStream ms(text.data(), text.size());
    rapidjson::Reader reader;
    out.ok = !reader.Parse<kFlagsLectura>(ms, lector).IsError() && ms.Tell() >= text.size();
    if (!out.ok) out = JsonObjetoLeido();
    return out;
}

JsonReadResult JsonRead(std::string_view text) {
    std::string ceros;
    return Leer(Preparado(text, ceros));
}

std::size_t JsonWriteAt(std::string& out, std::size_t at, const Value& v, bool pretty, std::size_t niveles) {
    if (pretty) {
        Escritor<true> w(out, at, niveles);
        w.Valor(v, 0);
        return w.Fin();
    }
    Escritor<false> w(out, at, niveles);
    w.Valor(v, 0);
    return w.Fin();
}

void JsonWriteTo(std::string& out, const Value& v, bool pretty, std::size_t niveles) {
    out.resize(JsonWriteAt(out, out.size(), v, pretty, niveles));
}

std::string JsonWrite(const Value& v, bool pretty) {
    std::string out;
    JsonWriteTo(out, v, pretty);
    return out;
}

// The kind goes first because different kinds can share one JSON form: nil and a callable both
// print null.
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

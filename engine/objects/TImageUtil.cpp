/*
 * Turns an image source into a data URI record by trying its possible readings in a fixed order.
 * Unless the source is declared as data, it is first looked up as a file, and a regular file that
 * may be read settles the answer, picture or not. Otherwise the same text is tried as a data URI,
 * as raw picture bytes and as plain Base64. The helpers pass views of the caller's text, so the
 * picture is not copied at every step. A failure returns a fixed record, and its precise reason
 * goes out separately through motivo.
 */
#include "engine/objects/TImageUtil.h"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdint>

#include "engine/core/FileSystem.h"
#include "engine/core/TextUtil.h"
#include "engine/objects/TObjectBase.h"

namespace qv {
namespace {

constexpr std::string_view kSinImagen = "Imagen no disponible";
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each Base64 character, -1 for the rest ("=" included).
constexpr std::array<signed char, 256> kValores = [] {
    std::array<signed char, 256> t{};
    // Filled with -1 first because 0 is a real value, that of "A".
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<signed char>(i);
    return t;
}();

// Upper-case letters are refused, so callers pass each character through MinusculaAscii first.
constexpr bool EsCaracterSubtipo(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == '.';
}

bool Base64Valido(std::string_view text) noexcept {
    const std::size_t n = text.size();
    // One character beyond whole groups of four carries 6 bits, too few for a byte.
    if (n == 0 || n % 4 == 1) return false;
    bool relleno = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '=') {
            // Also caps the fill at two.
            if (i + 2 < n) return false;
            relleno = true;
        } else if (relleno || kValores[static_cast<unsigned char>(c)] < 0) {
            return false;
        }
    }
    return true;
}

// Of a text Base64Valido accepts. Leftover bits of a short last group are dropped, as
// common decoders do.
std::string DecodificarBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // Counted after the fill is gone: "QUI=" leaves no whole group and 3 characters, which give 2
    // bytes. A single leftover character gives none, hence the test for more than 1.
    const std::size_t grupos = text.size() / 4, resto = text.size() % 4;
    std::string out;
    out.resize(grupos * 3 + (resto > 1 ? resto - 1 : 0));
    const auto v = [&](std::size_t i) {
        return static_cast<std::uint32_t>(kValores[static_cast<unsigned char>(text[i])]);
    };
    char* p = out.data();
    std::size_t i = 0;
    for (std::size_t g = 0; g < grupos; ++g, i += 4) {
        // Four 6-bit values make 24 bits, cut into three bytes: "QUJD" is 16, 20, 9, 3, which
        // joins to 0x414243, "ABC".
        const std::uint32_t x = v(i) << 18 | v(i + 1) << 12 | v(i + 2) << 6 | v(i + 3);
        *p++ = static_cast<char>(x >> 16);
        *p++ = static_cast<char>(x >> 8);
        *p++ = static_cast<char>(x);
    }
    if (resto >= 2) {
        // Here i already points at the short last group. Its values keep the same shifts as in a
        // full group, so the bytes are still taken from the top.
        std::uint32_t x = v(i) << 18 | v(i + 1) << 12;
        if (resto == 3) x |= v(i + 2) << 6;
        *p++ = static_cast<char>(x >> 16);
        if (resto == 3) *p++ = static_cast<char>(x >> 8);
    }
    return out;
}

void AnadirBase64(std::string& out, std::string_view bytes) {
    const std::size_t inicio = out.size(), n = bytes.size();
    // The size is exact, as the writes below go through a bare pointer: 1 to 3 bytes take 4
    // characters, 4 bytes take 8.
    out.resize(inicio + (n + 2) / 3 * 4);
    char* p = out.data() + inicio;
    // Read as unsigned, or bytes above 127 would become negative and spoil the joined bits.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t x = std::uint32_t{s[i]} << 16 | std::uint32_t{s[i + 1]} << 8 | s[i + 2];
        *p++ = kAlfabeto[x >> 18];
        *p++ = kAlfabeto[(x >> 12) & 63];
        *p++ = kAlfabeto[(x >> 6) & 63];
        *p++ = kAlfabeto[x & 63];
    }
    if (i < n) {
        // One byte left gives two characters and "==", two bytes give three and "=". For "A",
        // 0x410000 yields 16 and 16, so "QQ==".
        const bool dos = i + 1 < n;
        const std::uint32_t x =
            std::uint32_t{s[i]} << 16 | (dos ? std::uint32_t{s[i + 1]} << 8 : 0);
        *p++ = kAlfabeto[x >> 18];
        *p++ = kAlfabeto[(x >> 12) & 63];
        *p++ = dos ? kAlfabeto[(x >> 6) & 63] : '=';
        *p++ = '=';
    }
}

// (lower-cased MIME type, Base64 part) without copying the part, which may be megabytes.
std::optional<std::pair<std::string, std::string_view>> DataUriVista(std::string_view text) {
    // "data:image/PNG;base64,iVBO" gives "image/png" and "iVBO". The second part is a view into
    // the given text, which must outlive it, and its Base64 is not checked here.
    constexpr std::string_view kPrefijo = "data:image/", kMarca = ";base64,";
    if (!EmpiezaSinCaso(text, kPrefijo)) return std::nullopt;
    // The first ";" ends the type: an earlier marker would leave a ";" in the subtype.
    std::size_t fin = kPrefijo.size();
    while (fin < text.size() && EsCaracterSubtipo(MinusculaAscii(text[fin]))) ++fin;
    // Refuses an empty subtype, and also any parameter between the type and the marker.
    if (fin == kPrefijo.size() || !EmpiezaSinCaso(text.substr(fin), kMarca))
        return std::nullopt;
    const std::string_view datos = text.substr(fin + kMarca.size());
    if (datos.empty()) return std::nullopt;
    constexpr std::size_t kData = std::string_view("data:").size();
    return std::make_pair(MinusculasAscii(text.substr(kData, fin - kData)), datos);
}

// Texts that cannot name a file: raw picture bytes hold NULs and line breaks, and a text
// past PATH_MAX would be copied into every candidate only to fail.
bool EsRutaPosible(std::string_view ruta) noexcept {
    return !ruta.empty() && ruta.size() <= PATH_MAX &&
           ruta.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// The outcome of a search: ruta stays empty until a regular file turns up. Both ruta and noRegular
// may be set, when an earlier candidate was a directory for instance, so ruta is to be looked at
// first.
struct Busqueda {
    std::string ruta;
    std::uint64_t size = 0;
    // The first candidate that exists but is no regular file, for the warning.
    std::string noRegular;
};

// Only regular files count: opening a pipe or a device could block or never end.
bool Probar(std::string candidato, Busqueda& b) {
    struct stat st;
    if (candidato.empty() || ::stat(candidato.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        if (b.noRegular.empty()) b.noRegular = std::move(candidato);
        return false;
    }
    // A negative size would turn into a huge unsigned one and trip the size limit.
    b.size = static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size);
    b.ruta = std::move(candidato);
    return true;
}

// kPathSeparator is "/", so the candidates need no separator rewriting.
void Buscar(std::string_view ruta, Busqueda& b) {
    ruta = TrimView(ruta);
    if (!EsRutaPosible(ruta)) return;
    constexpr std::string_view kPublic = "public/";
    // The path as given wins over the one under "public/"; the second is tried only when the first
    // fails.
    if (Probar(std::string(ruta), b) || Probar(std::string(kPublic).append(ruta), b)) return;
    std::string cabeza(ruta.substr(0, kPublic.size()));
    // "PUBLIC\logo.png" becomes "public/" in its first seven characters, so "logo.png" and then
    // "public/logo.png" are tried as well. A shorter path cannot match.
    for (char& c : cabeza) c = c == '\\' ? '/' : MinusculaAscii(c);
    if (cabeza != kPublic) return;
    const std::string_view resto = ruta.substr(kPublic.size());
    if (!resto.empty() && !Probar(std::string(resto), b))
        Probar(std::string(kPublic) + std::string(resto), b);
}

}  // namespace

// Carries the same three keys as a success, so a reader finds them either way.
Hash TImageUtil::Error() {
    Hash h;
    h.reserve(3);
    h.Append("mime", Value(""));
    h.Append("dataUri", Value(""));
    h.Append("error", Value(kSinImagen));
    return h;
}

Hash TImageUtil::DesdeContenido(std::string_view bytes, std::string_view mime) {
    constexpr std::string_view kData = "data:", kMarca = ";base64,";
    std::string uri;
    // Reserves the full length up front, so a picture of many megabytes is not moved while the
    // text grows.
    uri.reserve(kData.size() + mime.size() + kMarca.size() + (bytes.size() + 2) / 3 * 4);
    uri.append(kData).append(mime).append(kMarca);
    AnadirBase64(uri, bytes);
    Hash h;
    h.reserve(3);
    h.Append("mime", Value(mime));
    h.Append("dataUri", Value(uri));
    h.Append("error", Value(""));
    return h;
}

Hash TImageUtil::Resolver(const Value& source, const Value& sourceType,
                          const TAccesoFicheros* acceso, std::string* motivo) {
    std::string sinMotivo;
    std::string& porque = motivo ? *motivo : sinMotivo;
    // Cleared at the start so that a reason left from an earlier call does not survive a success.
    porque.clear();
    const auto falla = [&porque](std::string m) {
        porque = std::move(m);
        return Error();
    };
    if (!source.IsString() || source.AsStr().empty()) return falla("fuente vacia o no es texto");
    const std::string_view texto = source.AsStringView();
    // Declared data skips the file search altogether, even if a file of that name exists.
    const bool datos = MinusculasAscii(TrimView(ValorAString(sourceType))) == "datos";

    std::string rechazo;
    if (!datos) {
        Busqueda b;
        Buscar(texto, b);
        // A name that really starts or ends with blanks.
        if (b.ruta.empty() && TrimView(texto).size() != texto.size() && EsRutaPosible(texto)) {
            Probar(std::string(texto), b);
        }
        // Permission is checked on the path actually found, before anything is read. A refusal
        // does not end the call: the text may still be picture data, and the refusal is reported
        // only if those readings fail too.
        if (!b.ruta.empty() && acceso && acceso->Restringido() && !acceso->Permitido(b.ruta)) {
            acceso->AnotarRechazo(b.ruta);
            rechazo = "lectura denegada fuera de los directorios permitidos: " + b.ruta;
        } else if (!b.ruta.empty()) {
            // A named file is the answer, picture or not: the name is no picture data.
            if (b.size > kMaxBytes) return falla("el fichero " + b.ruta + " supera 64 MB");
            std::string bytes;
            // The limit goes along with the read because b.size comes from an earlier stat, and
            // the file may have grown since.
            if (!ReadWholeFile(b.ruta, bytes, nullptr, kMaxBytes))
                return falla("no se pudo leer: " + b.ruta);
            if (bytes.empty()) return falla("fichero vacio: " + b.ruta);
            // The signature decides: a text file named .png is not a picture.
            const std::string mime = DetectarMime(bytes);
            if (mime.empty()) return falla("formato de imagen no reconocido: " + b.ruta);
            return DesdeContenido(bytes, mime);
        } else if (!b.noRegular.empty()) {
            rechazo = "no es un fichero regular: " + b.noRegular;
        }
    }

    // The type is the one the URI declares, so formats DetectarMime does not know, such as
    // image/svg+xml, get through. Encoding the bytes again gives full padding even where the
    // source left it out.
    if (const auto uri = DataUriVista(texto); uri && Base64Valido(uri->second)) {
        const std::string bytes = DecodificarBase64(uri->second);
        if (!bytes.empty()) return DesdeContenido(bytes, uri->first);
    }
    // Tested on the untrimmed text, since blanks at the ends of raw bytes belong to the picture.
    if (const std::string mime = DetectarMime(texto); !mime.empty())
        return DesdeContenido(texto, mime);
    // Hosts often hand over a field holding the picture's Base64 without "data:".
    const std::string_view recortado = TrimView(texto);
    if (Base64Valido(recortado)) {
        // 16 characters give the 12 bytes every signature needs; a valid text longer
        // than that has no "=" among them. Only a picture is decoded whole.
        const std::string mime = DetectarMime(DecodificarBase64(recortado.substr(0, 16)));
        if (!mime.empty()) return DesdeContenido(DecodificarBase64(recortado), mime);
    }

    // Reasons go from the most specific to the most general; a refused or irregular file explains
    // more than an unknown format.
    if (!rechazo.empty()) return falla(std::move(rechazo));
    if (recortado.empty()) return falla("fuente vacia o no es texto");
    if (EmpiezaSinCaso(texto, "data:")) return falla("data URI de imagen no valido");
    if (!datos && EsRutaPosible(recortado))
        return falla("fichero no encontrado: " + std::string(recortado));
    return falla("formato de imagen no reconocido");
}

std::string TImageUtil::Base64(std::string_view bytes) {
    std::string out;
    AnadirBase64(out, bytes);
    return out;
}

std::optional<std::string> TImageUtil::DecodeBase64Estricto(std::string_view text) {
    if (!Base64Valido(text)) return std::nullopt;
    return DecodificarBase64(text);
}

std::string TImageUtil::DetectarMime(std::string_view bytes) {
    const auto empieza = [bytes](std::string_view firma) {
        // A text shorter than the signature gives a shorter piece and so never matches, without a
        // length test.
        return bytes.substr(0, firma.size()) == firma;
    };
    if (empieza(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
    if (empieza("\xFF\xD8\xFF")) return "image/jpeg";
    if (empieza("GIF87a") || empieza("GIF89a")) return "image/gif";
    // Bytes 4 to 7 hold the RIFF length, which varies, so they are skipped. The size test must
    // come first: substr throws when its start lies past the end.
    if (bytes.size() >= 12 && empieza("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    return "";
}

std::optional<std::pair<std::string, std::string>> TImageUtil::DataUriImagen(
    std::string_view text) {
    auto uri = DataUriVista(text);
    if (!uri) return std::nullopt;
    // Copies the Base64 part, so unlike the view this result does not depend on the caller's text.
    return std::make_pair(std::move(uri->first), std::string(uri->second));
}

bool TImageUtil::EsMimeImagenValido(std::string_view text) {
    constexpr std::string_view kImage = "image/";
    // The length test refuses a bare "image/" with no subtype.
    if (text.size() <= kImage.size() || !EmpiezaSinCaso(text, kImage)) return false;
    for (const char c : text.substr(kImage.size())) {
        if (!EsCaracterSubtipo(MinusculaAscii(c))) return false;
    }
    return true;
}

std::string TImageUtil::ResolverRuta(const Value& path) {
    Busqueda b;
    Buscar(ValorAString(path), b);
    return b.ruta;
}

std::string TImageUtil::ValorAString(const Value& value) {
    // Logicals are answered here so that the conversion inherited from the base does not decide
    // their text.
    if (value.IsLogical()) return value.AsBool() ? ".T." : ".F.";
    return TObjectBase::ValorAString(value);
}

}  // namespace qv

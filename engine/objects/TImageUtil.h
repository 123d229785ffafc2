#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/TAccesoFicheros.h"
#include "engine/core/TObject.h"
#include "engine/core/Value.h"

namespace qv {

// Turns an image source (a file path, a data URI, the picture's bytes or their plain
// Base64) into {"mime", "dataUri", "error"}, so that a renderable record carries its
// picture and the renderer never reads files. It keeps no state.
class TImageUtil : public TObject {
  public:
    // Larger files are never read: a picture that big is a mistake or an attack.
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    TImageUtil() = default;

    // {"mime", "dataUri", "error": ""}, or {"mime": "", "dataUri": "", "error":
    // "Imagen no disponible"}. Never throws. With restricted `acceso`, a file outside its
    // roots is not read and is noted as refused. `motivo` receives why it failed ("" on
    // success), for a warning.
    static Hash Resolver(const Value& source, const Value& sourceType,
                         const TAccesoFicheros* acceso = nullptr, std::string* motivo = nullptr);

    // Standard Base64 with "=" padding and no line breaks.
    static std::string Base64(std::string_view bytes);
    // Nothing for an empty text, a length of 1 modulo 4, a character outside the
    // alphabet and "=", a "=" before the last two positions or followed by anything
    // else, or more than two "=". Unpadded texts are accepted.
    static std::optional<std::string> DecodeBase64Estricto(std::string_view text);
    // "image/png", "image/jpeg", "image/gif" or "image/webp" by the leading bytes, else "".
    static std::string DetectarMime(std::string_view bytes);
    // (lower-cased MIME type, Base64 part) of a "data:image/...;base64,..." text.
    static std::optional<std::pair<std::string, std::string>> DataUriImagen(std::string_view text);
    // "image/" and a subtype of digits, lower-case letters, "+", "-" and ".", once lower-cased.
    static bool EsMimeImagenValido(std::string_view text);
    // The first regular file among: the path (trimmed); "public/" + path; and, when the
    // path begins with "public/" (any case, a backslash read as "/"), the rest and
    // "public/" + the rest. "" when none, or for a path holding NUL, CR or LF.
    static std::string ResolverRuta(const Value& path);
    // nil "", a text unchanged, a logical ".T." or ".F.", anything else its generic
    // text trimmed.
    static std::string ValorAString(const Value& value);

  private:
    // The success result for bytes of a known MIME type.
    static Hash DesdeContenido(std::string_view bytes, std::string_view mime);
    static Hash Error();
};

}  // namespace qv

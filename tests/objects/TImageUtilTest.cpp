/*
 * Tests the image utility, which turns a source value (file path, data URI, raw bytes or plain
 * Base64) into a MIME type and a data URI, or into an error with a reason. The building blocks
 * come first: signature detection, Base64 in both directions, data URI parsing and type
 * validation. The resolver tests then go through a helper that checks the shape of the result
 * before handing it back. File tests run inside a temporary working directory, and the final two
 * pass an access object that limits reading to given roots and records refusals.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/TAccesoFicheros.h"
#include "engine/core/Value.h"
#include "engine/objects/TImageUtil.h"

namespace qv {
namespace {

using namespace std::string_literals;

// Just the signatures and a few bytes after them: the utility never parses further.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01"s;
// The s suffix matters: these literals contain NUL bytes, and a std::string built from the bare
// literal would end at the first of them.
const std::string kJpeg = "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s;
const std::string kGif = "GIF89a\x01\0\x01\0"s;
const std::string kWebp = "RIFF\x1a\0\0\0WEBPVP8 "s;

struct Resultado {
    std::string mime, dataUri, error, motivo;
};

// The result, checked for the shape every result has: keys in order, and either a
// picture or the error with nothing else.
Resultado Resolver(const Value& source, const Value& tipo = Value("auto"),
                   const TAccesoFicheros* acceso = nullptr) {
    // The marker shows whether the call writes the reason: it must be emptied on success and
    // filled on failure, so neither outcome may leave the old text in place.
    std::string motivo = "sin tocar";
    const Hash h = TImageUtil::Resolver(source, tipo, acceso, &motivo);
    EXPECT_EQ(h.size(), 3u);
    if (h.size() == 3) {
        EXPECT_EQ(h.KeyAt(0), "mime");
        EXPECT_EQ(h.KeyAt(1), "dataUri");
        EXPECT_EQ(h.KeyAt(2), "error");
    }
    Resultado r{std::string(h.Get("mime").AsStringView()),
                std::string(h.Get("dataUri").AsStringView()),
                std::string(h.Get("error").AsStringView()), motivo};
    if (r.mime.empty()) {
        EXPECT_EQ(r.dataUri, "");
        EXPECT_EQ(r.error, "Imagen no disponible");
        EXPECT_NE(r.motivo, "");
        EXPECT_NE(r.motivo, "sin tocar");
    } else {
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.motivo, "");
    }
    return r;
}

std::string Uri(const std::string& mime, const std::string& bytes) {
    return "data:" + mime + ";base64," + TImageUtil::Base64(bytes);
}

// The table sits on the edges of each signature: 8 bytes suffice for PNG and 7 do not, three for
// JPEG, six for GIF. WebP needs 12: RIFF, four bytes whose value is ignored, then WEBP at offset
// 8. A space in front of a good signature is enough to lose it.
TEST(TImageUtilMime, OnlyTheLeadingSignatureDecides) {
    const struct {
        std::string bytes;
        std::string mime;
    } cases[] = {
        {kPng, "image/png"},
        {kPng.substr(0, 8), "image/png"},
        {kPng.substr(0, 7), ""},
        {"\x89PNG\r\n\x1a\x0b"s, ""},
        {" " + kPng, ""},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"\xFF\xD8", ""},
        {"\xFF\xD8\xFE\xE0", ""},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"GIF88a", ""},
        {"gif89a", ""},
        {"GIF8", ""},
        {kWebp, "image/webp"},
        {"RIFF\0\0\0\0WEBP"s, "image/webp"},
        {"RIFF\0\0\0\0WEB"s, ""},  // 11 bytes
        {"RIFF\0\0\0\0WAVEfmt "s, ""},
        {"RIFX\0\0\0\0WEBP"s, ""},
        {"\0\0\0\0RIFFWEBP"s, ""},
        {"", ""},
        {"logo.png", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TImageUtil::DetectarMime(c.bytes), c.mime) << c.bytes;
}

// The lengths cover each remainder modulo 3, and FB FF reaches the last two characters of the
// alphabet: 111110 111111 1111(00) gives 62, 63 and 60, hence "+/8=" with one fill character.
TEST(TImageUtilBase64, KnownVectorsEncodeAndDecode) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
        {"\xFF\xFE\xFD", "//79"},
        {"\0\0\0"s, "AAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TImageUtil::Base64(c.bytes), c.text) << c.bytes;
        // Empty text does not run both ways: Base64 of nothing is "", but the strict decoder
        // answers "" with no value.
        if (!c.text.empty()) {
            EXPECT_EQ(TImageUtil::DecodeBase64Estricto(c.text), c.bytes) << c.text;
        }
    }
}

TEST(TImageUtilBase64, EveryLengthAndByteValueRoundTrips) {
    std::vector<std::string> inputs;
    for (std::size_t n = 1; n <= 10; ++n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 97 + n * 13 + 200);
        inputs.push_back(s);
    }
    std::string todos;
    for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
    inputs.push_back(todos);
    // Dropping one and then two leading bytes moves each remaining value to another place in its
    // group of three. The sizes 256, 255 and 254 also leave remainders 1, 0 and 2.
    inputs.push_back(todos.substr(1));
    inputs.push_back(todos.substr(2));
    for (const std::string& s : inputs) {
        const std::string text = TImageUtil::Base64(s);
        EXPECT_EQ(text.size(), (s.size() + 2) / 3 * 4) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(TImageUtil::DecodeBase64Estricto(text), s) << text;
        // Without its fill, the same bytes.
        const std::string sinRelleno = text.substr(0, text.find('='));
        EXPECT_EQ(TImageUtil::DecodeBase64Estricto(sinRelleno), s) << sinRelleno;
    }
}

// A refusal is nullopt, never an empty string. "Zm9v Yg=" and the text ending in a line feed are 8
// characters long, so the foreign character refuses them, not the length. In "Zh==" the 12 bits
// are 011001 100001; the first 8 make 0x66, f, and the last 4 are ignored.
TEST(TImageUtilBase64, StrictDecodingRefusesWhatTheRulesRefuse) {
    const struct {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"Zm9v", "foo"},
        {"Zg", "f"},    // 2 modulo 4, unpadded
        {"Zm8", "fo"},  // 3 modulo 4, unpadded
        {"Zm8=", "fo"},
        {"Zh==", "f"},  // stray low bits are dropped, not refused
        {"", std::nullopt},
        {"Z", std::nullopt},      // 1 modulo 4
        {"Zm9vY", std::nullopt},  // 1 modulo 4
        {"Zm9v Yg=", std::nullopt},
        {"Zm9vYg=\n", std::nullopt},
        {"Zm9-", std::nullopt},  // URL-safe alphabet
        {"Zm9_", std::nullopt},
        {"Zm9v\xC3\xA9", std::nullopt},
        {"Z=g=", std::nullopt},  // "=" before the last two positions
        {"Zg=A", std::nullopt},  // something after "="
        {"A===", std::nullopt},  // three "="
        {"Zm9v====", std::nullopt},
        {"=Zm9", std::nullopt},
        {"Zm9v\0\0\0\0"s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TImageUtil::DecodeBase64Estricto(c.text), c.bytes) << c.text;
}

// Parsing splits at the first ";base64,", lower-cases the type and hands back the data as written.
// Prefix and marker match in either case. The type must run straight up to the marker, so a
// charset parameter refuses the URI, and so does empty data.
TEST(TImageUtilDataUri, PrefixMarkerTypeAndDataAreChecked) {
    using Par = std::pair<std::string, std::string>;
    const struct {
        std::string text;
        std::optional<Par> uri;
    } cases[] = {
        {"data:image/png;base64,iVBORw0K", Par{"image/png", "iVBORw0K"}},
        {"DATA:IMAGE/PNG;BASE64,AAAA", Par{"image/png", "AAAA"}},
        {"Data:Image/Svg+Xml;Base64,AA", Par{"image/svg+xml", "AA"}},
        {"data:image/vnd.ms-photo;base64,A=A",
         Par{"image/vnd.ms-photo", "A=A"}},  // not decoded here
        {"data:image/png;base64,;base64,AA", Par{"image/png", ";base64,AA"}},
        {"data:image/;base64,AAAA", std::nullopt},  // marker right after "image/"
        {"data:image;base64,AAAA", std::nullopt},
        {"data:image/p ng;base64,AAAA", std::nullopt},
        {"data:image/png_x;base64,AAAA", std::nullopt},
        {"data:image/png;charset=x;base64,AAAA", std::nullopt},
        {"data:image/p\xC3\xB1g;base64,AAAA", std::nullopt},
        {"data:image/png;base64,", std::nullopt},
        {"data:image/png,AAAA", std::nullopt},
        {"data:image/png;base64AAAA", std::nullopt},
        {"data:text/plain;base64,AAAA", std::nullopt},
        {" data:image/png;base64,AAAA", std::nullopt},
        {"data:image/png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TImageUtil::DataUriImagen(c.text), c.uri) << c.text;
}

TEST(TImageUtilDataUri, ImageMimeTypes) {
    const struct {
        std::string text;
        bool valido;
    } cases[] = {
        {"image/png", true},
        {"IMAGE/PNG", true},
        {"image/svg+xml", true},
        {"image/x-icon", true},
        {"image/jp2", true},
        {"image/", false},
        {"image", false},
        {"text/png", false},
        {"image/png ", false},
        {"image/png;x", false},
        {"image/p\xC3\xB1g", false},
        {"image//png", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TImageUtil::EsMimeImagenValido(c.text), c.valido) << c.text;
}

// Sources that are not files: data URIs, raw bytes and plain Base64, and what fails.
TEST(TImageUtilResolver, DataSources) {
    const std::string pngB64 = TImageUtil::Base64(kPng);
    // The 20 bytes of kPng encode to 28 characters ending in one "=". Cutting it gives a
    // 27-character source whose expected data URI has the fill again, which proves the bytes were
    // decoded and encoded anew instead of passed through.
    const std::string pngSinRelleno = pngB64.substr(0, pngB64.find('='));
    ASSERT_NE(pngSinRelleno, pngB64);  // the re-encoding below must be visible
    // Text with a data:image prefix that does not parse ends with its own reason, not with the
    // general one about the format. "hola" is valid Base64 by its alphabet and length, but its
    // three bytes carry no signature, so it fails at the later step.
    const struct {
        Value source;
        std::string tipo;
        std::string mime;
        std::string dataUri;
        std::string motivo;  // on failure
    } cases[] = {
        {Value(kPng), "auto", "image/png", Uri("image/png", kPng), ""},
        {Value(kJpeg), "datos", "image/jpeg", Uri("image/jpeg", kJpeg), ""},
        {Value(kWebp), "auto", "image/webp", Uri("image/webp", kWebp), ""},
        // Re-encoded from the decoded bytes, the type lower-cased.
        {Value("DATA:IMAGE/PNG;BASE64," + pngSinRelleno), "auto", "image/png",
         Uri("image/png", kPng), ""},
        // The URI's own type, whatever the bytes.
        {Value("data:image/jpeg;base64," + pngB64), "datos", "image/jpeg", Uri("image/jpeg", kPng),
         ""},
        {Value("data:image/png;base64," + pngB64.substr(0, 8) + "=" + pngB64.substr(8)), "auto", "",
         "", "data URI de imagen no valido"},
        {Value("data:image/p_ng;base64," + pngB64), "auto", "", "", "data URI de imagen no valido"},
        {Value("data:image/png;base64,=="), "auto", "", "", "data URI de imagen no valido"},
        // Plain Base64, longer and shorter than the part checked first.
        {Value(pngB64), "auto", "image/png", Uri("image/png", kPng), ""},
        {Value(" \n" + pngSinRelleno + "\r\n"), "datos", "image/png", Uri("image/png", kPng), ""},
        {Value(TImageUtil::Base64("GIF87a")), "auto", "image/gif", Uri("image/gif", "GIF87a"), ""},
        {Value(TImageUtil::Base64("just some text")), "datos", "", "",
         "formato de imagen no reconocido"},
        {Value("hola"), "datos", "", "", "formato de imagen no reconocido"},
        {Value(), "auto", "", "", "fuente vacia o no es texto"},
        {Value(""), "auto", "", "", "fuente vacia o no es texto"},
        {Value(" \t"), "auto", "", "", "fuente vacia o no es texto"},
        {Value(12), "auto", "", "", "fuente vacia o no es texto"},
        {Value(true), "auto", "", "", "fuente vacia o no es texto"},
        {Value(Hash{{"dataUri", Uri("image/png", kPng)}}), "auto", "", "",
         "fuente vacia o no es texto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.IsString() ? std::string(c.source.AsStringView()) : "(no text)");
        const Resultado r = Resolver(c.source, Value(c.tipo));
        EXPECT_EQ(r.mime, c.mime);
        EXPECT_EQ(r.dataUri, c.dataUri);
        if (c.mime.empty()) {
            EXPECT_EQ(r.motivo, c.motivo);
        }
    }
}

TEST(TImageUtilResolver, HostileTextsFailWithoutHarm) {
    std::string binario(1 << 20, '\0');
    for (std::size_t i = 0; i < binario.size(); ++i)
        binario[i] = static_cast<char>(i * 2654435761u >> 13);
    // The URI is well formed up to its final "!", so the check has to reach the last character.
    // The run of x has a valid Base64 length and alphabet too, and decodes to 75000 bytes with no
    // signature.
    const std::string cases[] = {
        binario,
        std::string(3 << 20, 'A'),  // valid Base64 of zeros
        std::string(100000, 'x'),   // no path, far too long
        "\xC3\x28\xA0\xA1\xF0\x28\x8C\xBC",
        "data:image/png;base64," + std::string(1 << 20, '/') + "!",
        "/dev/zero",
        "public/",
        "\0"s,
    };
    for (const std::string& s : cases) {
        // Both types are tried because "auto" may also look for a file, while "datos" treats the
        // same text as data alone. The message quotes 40 bytes to keep megabytes out of the log.
        EXPECT_EQ(Resolver(Value(s)).mime, "") << s.substr(0, 40);
        EXPECT_EQ(Resolver(Value(s), Value("datos")).mime, "") << s.substr(0, 40);
    }
}

// Each test works in a fresh directory of its own, entered as the working directory,
// since the search order is about relative paths.
class TImageUtilFicheros : public ::testing::Test {
  protected:
    // mkdtemp replaces the X's inside templ itself, so the name is copied into dir_ afterwards.
    // The previous directory is noted before the change because the working directory belongs to
    // the whole process and the next tests inherit it.
    void SetUp() override {
        char buf[PATH_MAX];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        previo_ = buf;
        std::string templ = TempDirectory() + "/qv_image_test_XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(previo_.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Paths are relative to the current directory, so callers change into the right one first.
    // Missing parent directories are made; a bare name has none. A failed ASSERT leaves just this
    // helper, and the test goes on.
    static void Escribir(const std::string& path, const std::string& bytes) {
        const std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(WriteWholeFile(path, bytes)) << path;
    }

    std::string previo_;
    std::string dir_;
};

// The path is tried as written, with outer blanks removed; after that "public/" is put in front,
// or taken off if the name already starts with it. So "PUBLIC\\logo.png" reaches logo.png: the
// prefix matches in either case and with a backslash.
TEST_F(TImageUtilFicheros, SearchOrderAndSignatures) {
    const struct {
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> dirs;
        std::string source;
        // A path can be found while the picture fails: ResolverRuta looks for a regular file and
        // does not judge its content, so an empty x.png has a ruta but no mime. When no candidate
        // is a regular file, both are empty.
        std::string ruta;  // ResolverRuta
        std::string mime;
        std::string motivo;  // on failure
    } cases[] = {
        {{{"logo.png", kPng}}, {}, "logo.png", "logo.png", "image/png", ""},
        {{{"public/logo.png", kPng}}, {}, "logo.png", "public/logo.png", "image/png", ""},
        {{{"logo.png", kPng}}, {}, "public/logo.png", "logo.png", "image/png", ""},
        {{{"logo.png", kPng}}, {}, "PUBLIC\\logo.png", "logo.png", "image/png", ""},
        {{{"img/logo.png", kPng}}, {}, "  img/logo.png\t\n", "img/logo.png", "image/png", ""},
        // Both exist: the plain path wins.
        {{{"logo.png", kJpeg}, {"public/logo.png", kPng}},
         {},
         "logo.png",
         "logo.png",
         "image/jpeg",
         ""},
        {{{"public/logo.png", kJpeg}, {"public/public/logo.png", kPng}},
         {},
         "public/logo.png",
         "public/logo.png",
         "image/jpeg",
         ""},
        // A directory is passed over for the next candidate.
        {{{"public/x.png", kGif}}, {"x.png"}, "x.png", "public/x.png", "image/gif", ""},
        {{}, {"x.png"}, "x.png", "", "", "no es un fichero regular: x.png"},
        {{{"logo", kPng}}, {}, "logo", "logo", "image/png", ""},
        {{{"foto.gif", kJpeg}}, {}, "foto.gif", "foto.gif", "image/jpeg", ""},
        {{{"x.webp", kWebp}}, {}, "x.webp", "x.webp", "image/webp", ""},
        // The name's extension is no evidence.
        {{{"x.png", "not a picture\n"}},
         {},
         "x.png",
         "x.png",
         "",
         "formato de imagen no reconocido: x.png"},
        {{{"x.png", ""}}, {}, "x.png", "x.png", "", "fichero vacio: x.png"},
        {{}, {}, "falta.png", "", "", "fichero no encontrado: falta.png"},
        {{{"public/logo.png", kPng}},
         {},
         "public/falta.png",
         "",
         "",
         "fichero no encontrado: public/falta.png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // A directory for each case keeps the files of one from being found by the next: a
        // leftover public/logo.png would change the result of a later search.
        const std::string caso = dir_ + "/caso" + std::to_string(++n);
        ASSERT_EQ(::mkdir(caso.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(caso.c_str()), 0);
        for (const auto& [path, bytes] : c.files) Escribir(path, bytes);
        for (const std::string& d : c.dirs) std::filesystem::create_directories(d);
        EXPECT_EQ(TImageUtil::ResolverRuta(Value(c.source)), c.ruta);
        const Resultado r = Resolver(Value(c.source));
        EXPECT_EQ(r.mime, c.mime);
        if (!c.mime.empty()) {
            for (const auto& [path, bytes] : c.files) {
                if (path == c.ruta) {
                    EXPECT_EQ(r.dataUri, Uri(c.mime, bytes));
                }
            }
        } else {
            EXPECT_EQ(r.motivo, c.motivo);
        }
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
}

// Opening a pipe would wait for a writer and a device would never end: neither is read.
TEST_F(TImageUtilFicheros, SpecialFilesAreNeverOpened) {
    ASSERT_EQ(::mkfifo("x.png", 0600), 0);
    EXPECT_EQ(TImageUtil::ResolverRuta(Value("x.png")), "");
    EXPECT_EQ(Resolver(Value("x.png")).motivo, "no es un fichero regular: x.png");
    EXPECT_EQ(TImageUtil::ResolverRuta(Value("/dev/zero")), "");
    EXPECT_EQ(Resolver(Value("/dev/zero")).motivo, "no es un fichero regular: /dev/zero");
}

TEST_F(TImageUtilFicheros, FilesOverTheBoundAreNotRead) {
    Escribir("big.png", kPng);
    // Extending leaves the PNG signature in place and goes one byte past the limit, so the size
    // alone causes the refusal. ResolverRuta still returns the name, since it does not weigh the
    // file.
    ASSERT_EQ(::truncate("big.png", static_cast<off_t>(TImageUtil::kMaxBytes) + 1), 0);  // sparse
    EXPECT_EQ(TImageUtil::ResolverRuta(Value("big.png")), "big.png");
    EXPECT_EQ(Resolver(Value("big.png")).motivo, "el fichero big.png supera 64 MB");
}

// A NUL would cut the name short where the system reads it; line breaks mark raw bytes.
TEST_F(TImageUtilFicheros, NamesWithNulOrLineBreaksAreNoPaths) {
    // The files do exist: logo.png is what the name with the NUL would shrink to, and the other
    // two are there under their exact names. A refusal therefore comes from the name and not from
    // a missing file.
    Escribir("logo.png", kPng);
    Escribir("a\nb.png", kPng);
    Escribir("a\rb.png", kPng);
    for (const std::string& s : {"logo.png\0.txt"s, "a\nb.png"s, "a\rb.png"s}) {
        EXPECT_EQ(TImageUtil::ResolverRuta(Value(s)), "") << s;
        EXPECT_EQ(Resolver(Value(s)).mime, "") << s;
    }
    EXPECT_EQ(TImageUtil::ResolverRuta(Value(" \t ")), "");
    EXPECT_EQ(TImageUtil::ResolverRuta(Value()), "");
}

TEST_F(TImageUtilFicheros, DataSourcesNeverReadFiles) {
    Escribir("logo.png", kPng);
    ::mkdir("raiz", 0700);
    // The root does not contain logo.png, so an attempt to read it would be noted as a refusal.
    // The empty list further down shows that the file was not even tried.
    TAccesoFicheros acceso;
    ASSERT_TRUE(acceso.AnadirRaiz("raiz"));
    for (const char* tipo : {"datos", " DATOS\t"}) {
        const Resultado r = Resolver(Value("logo.png"), Value(tipo), &acceso);
        EXPECT_EQ(r.mime, "") << tipo;
        EXPECT_EQ(r.motivo, "formato de imagen no reconocido") << tipo;
    }
    EXPECT_TRUE(acceso.TomarRechazos().empty());
    for (const Value& tipo : {Value("auto"), Value(""), Value(), Value(1)}) {
        EXPECT_EQ(Resolver(Value("logo.png"), tipo).mime, "image/png");
    }
}

TEST_F(TImageUtilFicheros, RootsLimitWhatIsRead) {
    Escribir("dentro/a.png", kPng);
    Escribir("fuera/b.png", kJpeg);
    TAccesoFicheros acceso;
    ASSERT_TRUE(acceso.AnadirRaiz(dir_ + "/dentro"));

    EXPECT_EQ(Resolver(Value("dentro/a.png"), Value("auto"), &acceso).mime, "image/png");
    EXPECT_TRUE(acceso.TomarRechazos().empty());

    const Resultado r = Resolver(Value("fuera/b.png"), Value("auto"), &acceso);
    EXPECT_EQ(r.mime, "");
    EXPECT_EQ(r.motivo, "lectura denegada fuera de los directorios permitidos: fuera/b.png");
    // Taking the refusals also empties the list, which is why the check near the end finds just
    // the URI and not this path again.
    EXPECT_EQ(acceso.TomarRechazos(), std::vector<std::string>{"fuera/b.png"});

    TAccesoFicheros libre;
    EXPECT_EQ(Resolver(Value("fuera/b.png"), Value("auto"), &libre).mime, "image/jpeg");
    EXPECT_TRUE(libre.TomarRechazos().empty());

    // A refused file leaves the text to the other rules: here a data URI that is also
    // the name of a file outside the roots.
    const std::string b64 = TImageUtil::Base64(kPng);
    // As a path the URI splits at the slash of "image/gif", so Escribir makes a directory
    // "data:image" with the file inside. A slash in the Base64 would split it further.
    ASSERT_EQ(b64.find('/'), std::string::npos);
    const std::string uri = "data:image/gif;base64," + b64;
    Escribir(uri, "not a picture");
    const Resultado u = Resolver(Value(uri), Value("auto"), &acceso);
    EXPECT_EQ(u.mime, "image/gif");
    EXPECT_EQ(u.dataUri, Uri("image/gif", kPng));
    EXPECT_EQ(acceso.TomarRechazos(), std::vector<std::string>{uri});
    // With no limits the file search comes before the data URI rule: the file is found, its
    // content is no picture, and the text is not given a second chance as a URI.
    EXPECT_EQ(Resolver(Value(uri)).motivo, "formato de imagen no reconocido: " + uri);
}

}  // namespace
}  // namespace qv

/*
 * Checks that an image object turns a source formula into an embedded picture, and what it reports
 * when it cannot. Each picture is a small file written to a temporary folder, whose path reaches
 * the object through a variable such as DATOS.LOGO. Most renders go through Contexto, with a real
 * evaluator and optional limits on file access; the page-sharing test uses ContextoRegistro,
 * because it needs to set the generation by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/FileSystem.h"
#include "engine/core/TAccesoFicheros.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TImageUtil.h"
#include "engine/objects/TQvImage.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoRegistro;
using objects_test::J;
// A using-declaration cannot give a function another name, so a pointer provides the short one.
constexpr auto P = &objects_test::ParseJson;

// The smallest PNG there is: a 1x1 picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(
    "\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89"
    "\x00\x00\x00\x0dIDATx\x9c\x63\xf8\x0f\x00\x00\x01\x01\x00\x05\x18\xd8N\x00\x00\x00\x00IEND\xae\x42\x60\x82",
    57);

// Owns a folder for one test and deletes it with everything inside at the end. The process id
// separates test runs going on at once, and the object's address separates folders alive in the
// same process.
class CarpetaTemporal {
  public:
    CarpetaTemporal() {
        ruta = std::filesystem::temp_directory_path() / ("qv-imagen-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(ruta);
    }
    ~CarpetaTemporal() { std::filesystem::remove_all(ruta); }
    // The name may include a subfolder, as in "permitida/a.png"; the test that does so creates it
    // first. A failed write is reported, but the path is still returned.
    std::string Fichero(const std::string& nombre, const std::string& bytes) const {
        const std::string p = (ruta / nombre).string();
        EXPECT_TRUE(WriteWholeFile(p, bytes));
        return p;
    }
    std::filesystem::path ruta;
};

class ConectorFijo : public TConectorDatos {
  public:
    Hash vars;
    Hash GetVariables() override { return vars; }
};

// A real context whose formulas read `vars` and whose file access is `acceso`.
class Contexto {
  public:
    // The evaluator is built with the file access, so a rule set there governs what its formulas
    // and this context's images may read. Without one, null is handed to the factory.
    explicit Contexto(Hash vars, std::shared_ptr<const TAccesoFicheros> acceso = nullptr)
        : conector(std::make_shared<ConectorFijo>()), evaluador(TFabricaEvaluador::Crear(Value(), std::move(acceso))) {
        conector->vars = std::move(vars);
        ctx.Init(conector, evaluador, Value(Hash()));
        EXPECT_NE(ctx.Create(), nullptr);
    }
    // The context ends before the evaluator it was given.
    ~Contexto() {
        ctx.End();
        evaluador->End();
    }
    Contexto(const Contexto&) = delete;
    Contexto& operator=(const Contexto&) = delete;

    std::shared_ptr<ConectorFijo> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TContextoEjecucion ctx;
};

Hash Registro(TQvImage& i, IContextoObjeto& ctx) {
    const Value r = i.GenerarRenderizable(ctx);
    EXPECT_TRUE(r.IsHash());
    return r.IsHash() ? r.AsHash() : Hash();
}

TEST(TQvImage, TheRecordCarriesThePictureAndTheBoxInItsKeyOrder) {
    CarpetaTemporal dir;
    const std::string logo = dir.Fichero("logo", kPng);  // no extension: the bytes say PNG
    Contexto k(Hash{{"DATOS.LOGO", logo}});
    TQvImage i;
    // The text ".F." is read as false, and the negative padding is raised to 0, as the expected
    // "false" and "0.0" show.
    i.Load(P(R"({"cId":"img","nLeft":5,"nTop":6,"nWidth":30,"nHeight":10,"cSource":"DATOS.LOGO","cFit":"cover",
                 "lKeepRatio":".F.","nPaddingLeft":-2,"nRounded":1})"));
    const Hash r = Registro(i, k.ctx);
    std::string claves;
    for (const Hash::Entry& e : r) claves += e.key.str() + " ";
    EXPECT_EQ(claves,
              "id tipo x y ancho alto dataUri mime error ajuste mantenerProporcion colorFondo colorBorde grosorBorde "
              "bordeSuperior bordeDerecho bordeInferior bordeIzquierdo redondeo rotacion opacidad sombraTamano "
              "sombraTransparencia sombraColor zIndex paddingSuperior paddingDerecho paddingInferior paddingIzquierdo ");
    EXPECT_EQ(J(r.Get("dataUri")), J(Value("data:image/png;base64," + TImageUtil::Base64(kPng))));
    EXPECT_EQ(J(Array{r.Get("tipo"), r.Get("mime"), r.Get("error"), r.Get("ajuste"), r.Get("mantenerProporcion"),
                      r.Get("bordeSuperior"), r.Get("paddingIzquierdo")}),
              R"(["imagen","image/png","","cover",false,false,0.0])");
    EXPECT_TRUE(k.ctx.GetAvisos().empty()) << J(Value(k.ctx.GetAvisos()));
}

TEST(TQvImage, AnUnusableSourceGivesTheErrorTextAndAWarningThatSaysWhy) {
    CarpetaTemporal dir;
    // The name says PNG but the bytes are text, so the warning must complain of the format: the
    // extension does not decide.
    const std::string texto = dir.Fichero("nota.png", "no soy una imagen");
    struct Caso {
        const char* fuente;
        Value valor;
        const char* aviso;  // part of the warning
    } casos[] = {
        {"DATOS.V", Value(texto), "formato"},
        {"DATOS.V", Value(dir.ruta.string() + "/no-existe.png"), "no-existe.png"},
        {"DATOS.V", Value(12), "no disponible"},
        {"", Value(), "no disponible"},
    };
    // Each case gets a new context, otherwise the count of exactly one warning would include those
    // of earlier cases.
    for (const Caso& c : casos) {
        Contexto k(Hash{{"DATOS.V", c.valor}});
        TQvImage i;
        i.Load(Value(Hash{{"cId", "foto"}, {"cSource", c.fuente}}));
        const Hash r = Registro(i, k.ctx);
        EXPECT_EQ(J(Array{r.Get("dataUri"), r.Get("mime"), r.Get("error")}), R"(["","","Imagen no disponible"])")
            << J(c.valor);
        ASSERT_EQ(k.ctx.GetAvisos().size(), 1u) << J(c.valor);
        const std::string aviso(k.ctx.GetAvisos()[0].AsStringView());
        // rfind from position 0 can only match at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(aviso.rfind("Imagen foto no disponible: ", 0), 0u) << aviso;
        EXPECT_NE(aviso.find(c.aviso), std::string::npos) << aviso;
    }
}

TEST(TQvImage, APictureOutsideTheAllowedFoldersIsNotRead) {
    CarpetaTemporal dir;
    std::filesystem::create_directories(dir.ruta / "permitida");
    const std::string dentro = dir.Fichero("permitida/a.png", kPng);
    // This file sits in the parent of the allowed folder, so it exists and holds a good picture;
    // the refusal can only come from the access rule.
    const std::string fuera = dir.Fichero("b.png", kPng);
    auto acceso = std::make_shared<TAccesoFicheros>();
    ASSERT_TRUE(acceso->AnadirRaiz((dir.ruta / "permitida").string()));
    Contexto k(Hash{{"DATOS.A", dentro}, {"DATOS.B", fuera}}, acceso);
    TQvImage a, b;
    a.Load(P(R"({"cSource":"DATOS.A"})"));
    b.Load(P(R"({"cSource":"DATOS.B"})"));
    EXPECT_EQ(J(Registro(a, k.ctx).Get("mime")), R"("image/png")");
    EXPECT_EQ(J(Registro(b, k.ctx).Get("error")), R"("Imagen no disponible")");
    const auto rechazos = acceso->TomarRechazos();
    // One entry also shows that reading the allowed picture left no refusal behind.
    ASSERT_EQ(rechazos.size(), 1u);
    EXPECT_NE(rechazos[0].find("b.png"), std::string::npos);
}

TEST(TQvImage, TheSamePictureOnEveryPageSharesOneDataUri) {
    CarpetaTemporal dir;
    const std::string logo = dir.Fichero("logo.png", kPng);
    ContextoRegistro ctx;
    ctx.valores["DATOS.LOGO"] = Value(logo);
    TQvImage i;
    i.Load(P(R"({"cSource":"DATOS.LOGO"})"));
    ctx.generacion = 1;
    const Hash p1 = Registro(i, ctx);
    ctx.generacion = 2;  // the next page reads the file again, and finds the same picture
    const Hash p2 = Registro(i, ctx);
    ASSERT_EQ(J(p1.Get("mime")), R"("image/png")");
    // The pointers are compared, not the texts: both records must use the same buffer, so a logo
    // repeated on many pages is held once in memory.
    EXPECT_EQ(p1.Get("dataUri").AsStringView().data(), p2.Get("dataUri").AsStringView().data());

    // A changed file is a new picture.
    ASSERT_TRUE(WriteWholeFile(logo, kPng + "extra"));
    ctx.generacion = 3;
    const Hash p3 = Registro(i, ctx);
    EXPECT_NE(J(p3.Get("dataUri")), J(p1.Get("dataUri")));
    EXPECT_EQ(J(p3.Get("mime")), R"("image/png")");
}

TEST(TQvImage, SavesAndLoadsItsMembers) {
    TQvImage i;
    const Hash d = i.Save();
    EXPECT_EQ(J(Array{d.Get("cName"), d.Get("cType"), d.Get("cSource"), d.Get("cSourceType"), d.Get("lKeepRatio"),
                      d.Get("cFit"), d.Get("lBorderTop")}),
              R"(["Imagen","TImage","RUTA_LOGO","auto",true,"contain",false])");
    // The flag is converted, 0 to false, but cFit keeps the number 7 as it came: loading does not
    // check it against the known fits.
    i.Load(P(R"({"cSource":"'x.png'","cSourceType":"datos","lKeepRatio":0,"cFit":7})"));
    const Hash s = i.Save();
    EXPECT_EQ(J(Array{s.Get("cSource"), s.Get("cSourceType"), s.Get("lKeepRatio"), s.Get("cFit")}),
              R"(["'x.png'","datos",false,7])");
}

}  // namespace
}  // namespace qv

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/TRegistro.h"

namespace qv {
namespace {

// Records small and large (scanned, or answered from the record view's own table up to its
// capacity, and past it): every key finds its value, absent keys find nothing.
TEST(TRegistro, EveryKeyIsFoundAtEverySize) {
    for (int n : {3, 8, 9, 30, 64, 65, 200}) {
        SCOPED_TRACE(n);
        Hash h;
        for (int i = 0; i < n; ++i) h.Set("clave" + std::to_string(i), Value::Int(i * 7));
        const render::TRegistro r(h);
        for (int i = 0; i < n; ++i) {
            const std::string k = "clave" + std::to_string(i);
            ASSERT_TRUE(r.Tiene(k)) << k;
            EXPECT_EQ(r.Num(k), i * 7) << k;
        }
        for (const std::string& k : {"clave" + std::to_string(n), std::string("ausente"), std::string()}) {
            EXPECT_FALSE(r.Tiene(k)) << k;
            EXPECT_TRUE(r.Get(k).IsNil()) << k;
            EXPECT_EQ(r.Num(k, -1), -1) << k;
        }
    }
}

// The same entries as `h`, in a hash of its own (no prototype).
Hash Llano(const Hash& h) {
    Hash out;
    for (const Hash::Entry& e : h) out.Append(e.key, e.value);
    return out;
}

char Alineacion(std::string_view a) {
    return a == "right" ? 'r' : a == "center" ? 'c' : 'l';
}

// Everything a painter reads of a record, with keys named in code (known to the record view
// or not) and at run time.
std::string Lectura(const render::TRegistro& r) {
    std::string out;
    auto color = [](std::optional<render::TColor> c) {
        return c ? std::to_string(c->r) + "," + std::to_string(c->g) + "," + std::to_string(c->b) +
                       "," + std::to_string(c->a)
                 : std::string("none");
    };
    out += std::to_string(r.Num("x")) + "|" + std::to_string(r.NumNoNeg("y", 3)) + "|" +
           std::to_string(r.Num("tamano", 10)) + "|" + std::to_string(r.Num("otroNumero", -1)) +
           "|";
    out += std::to_string(r.Bool("negrita")) + std::to_string(r.Bool("cursiva", true)) +
           std::to_string(r.Bool("otraMarca")) + "|";
    out += r.Texto("texto") + "|" + r.Texto("otroTexto") + "|" + std::string(r.Vista("id")) + "|";
    out += color(r.Color("color")) + "|" + color(r.Color("colorFondo")) + "|" +
           color(r.Color("otroColor")) + "|";
    out += r.Palabra("alineacion") + "|" + r.Palabra("estilo") + "|" +
           r.Opcion("alineacion", Alineacion) + r.Opcion("alineacionVertical", Alineacion) +
           r.Opcion("otraPalabra", Alineacion) + "|";
    out += std::to_string(r.Tiene("redondeoMm")) + std::to_string(r.Tiene("nada")) +
           std::to_string(r.Tiene(std::string("tamano"))) + std::to_string(r.Num(std::string("x")));
    return out;
}

Hash Prototipo() {
    return Hash{{"id", "celda"},
                {"tipo", "texto"},
                {"x", 10},
                {"y", 20},
                {"tamano", "8.5"},
                {"otroNumero", 4},
                {"negrita", false},
                {"cursiva", "no"},
                {"otraMarca", true},
                {"texto", "de todas"},
                {"otroTexto", 12.5},
                {"color", "#112233"},
                {"colorFondo", "white"},
                {"otroColor", "rgb(1, 2, 3)"},
                {"alineacion", " Right"},
                {"estilo", "DASH"},
                {"otraPalabra", "center"},
                {"alineacionVertical", 7}};
}

// A record derived from a prototype reads as a plain record of the same entries, whichever
// values it holds itself, on its first read and on later ones, read in turns with records
// of the same prototype that hold other values.
TEST(TRegistro, DerivedRecordsReadAsPlainOnes) {
    const Hash prototipo = Prototipo();
    struct Caso {
        const char* nombre;
        std::vector<std::pair<std::string, Value>> propios;
    } casos[] = {
        {"nothing of its own", {}},
        {"numbers", {{"x", 99}, {"y", -5}, {"tamano", Value()}, {"otroNumero", "7"}}},
        {"logicals", {{"negrita", "si"}, {"cursiva", Value()}, {"otraMarca", 0}}},
        {"texts", {{"texto", "propio"}, {"otroTexto", Value::Num(3.25, 2)}, {"id", "otra"}}},
        {"colours", {{"color", "#ff0000"}, {"colorFondo", "transparent"}, {"otroColor", "navy"}}},
        {"keywords",
         {{"alineacion", "CENTER "},
          {"estilo", "dot"},
          {"otraPalabra", 3},
          {"alineacionVertical", "right"}}},
    };
    std::vector<Hash> derivados;
    for (const Caso& c : casos) {
        Hash d = prototipo.Derivado();
        for (const auto& [k, v] : c.propios)
            d.SetAt(static_cast<std::size_t>(prototipo.IndexOf(k)), v);
        derivados.push_back(d);
    }
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        for (std::size_t i = 0; i < derivados.size(); ++i) {
            ASSERT_TRUE(derivados[i].PrototipoId());
            const Hash llano = Llano(derivados[i]);
            EXPECT_EQ(Lectura(render::TRegistro(derivados[i])), Lectura(render::TRegistro(llano)))
                << casos[i].nombre << ", read " << vuelta;
        }
    }
}

// Own values past the 64 positions a derived hash marks in a word, in a record of a hundred
// keys: each position reads its own value where the record sets one, the prototype's
// elsewhere.
TEST(TRegistro, RecordsOfMoreThanSixtyFourKeys) {
    Hash prototipo;
    for (int i = 0; i < 100; ++i) prototipo.Set("k" + std::to_string(i), Value::Int(i));
    prototipo.Set("color", "#000000");  // position 100
    prototipo.Set("alineacion", "left");
    Hash d = prototipo.Derivado();
    for (int p : {3, 63, 64, 99}) d.SetAt(static_cast<std::size_t>(p), Value::Int(1000 + p));
    d.SetAt(100, "#ffffff");
    d.SetAt(101, "right");
    const Hash otro = prototipo.Derivado();
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        const render::TRegistro r(d), o(otro);
        for (int i = 0; i < 100; ++i) {
            const std::string k = "k" + std::to_string(i);
            const bool propio = i == 3 || i == 63 || i == 64 || i == 99;
            EXPECT_EQ(r.Num(k), propio ? 1000 + i : i) << k;
            EXPECT_EQ(o.Num(k), i) << k;
        }
        EXPECT_EQ(r.Color("color")->r, 1);
        EXPECT_EQ(o.Color("color")->r, 0);
        EXPECT_EQ(r.Opcion("alineacion", Alineacion), 'r');
        EXPECT_EQ(o.Opcion("alineacion", Alineacion), 'l');
    }
}

// What a thread keeps of a prototype must never answer for another: prototypes freed and
// made again (the allocator hands out the same addresses), more prototypes than are kept,
// read in turns, and what is kept let go of while a record is still being read.
TEST(TRegistro, EachRecordReadsItsOwnPrototype) {
    const auto hecho = [](int n) {
        return Hash{{"id", "p" + std::to_string(n)},
                    {"x", n},
                    {"y", 1},
                    {"color", n % 2 ? "#ffffff" : "#000000"},
                    {"alineacion", n % 2 ? "right" : "left"},
                    {"a", 1},
                    {"b", 2},
                    {"c", 3},
                    {"d", 4},
                    {"e", 5}};
    };
    // One prototype at a time, each freed before the next is made.
    for (int n = 0; n < 200; ++n) {
        const Hash d = hecho(n).Derivado();
        const render::TRegistro r(d);
        ASSERT_EQ(r.Num("x"), n);
        ASSERT_EQ(r.Color("color")->r, n % 2 ? 1 : 0) << n;
        ASSERT_EQ(r.Opcion("alineacion", Alineacion), n % 2 ? 'r' : 'l') << n;
        if (n % 3 == 0) render::TRegistro::OlvidarPlantillas();
    }
    // Three hundred prototypes alive, their records read in turns.
    std::vector<Hash> derivados;
    for (int n = 0; n < 300; ++n) derivados.push_back(hecho(n).Derivado());
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        for (int n = 0; n < 300; ++n) {
            const render::TRegistro r(derivados[static_cast<std::size_t>(n)]);
            ASSERT_EQ(r.Vista("id"), "p" + std::to_string(n));
            ASSERT_EQ(r.Opcion("alineacion", Alineacion), n % 2 ? 'r' : 'l') << n;
        }
    }
    // Let go of everything while a record is read: it still reads its prototype.
    const Hash guardado = derivados[7];
    const render::TRegistro leido(guardado);
    render::TRegistro::OlvidarPlantillas();
    for (int n = 0; n < 300; ++n) render::TRegistro r(derivados[static_cast<std::size_t>(n)]);
    derivados.clear();
    EXPECT_EQ(leido.Num("x"), 7);
    EXPECT_EQ(leido.Color("color")->r, 1);
}

// Threads reading records of one prototype at once, each with values of its own.
TEST(TRegistro, ThreadsReadRecordsOfOnePrototypeAtOnce) {
    const Hash prototipo = Prototipo();
    const std::size_t x = static_cast<std::size_t>(prototipo.IndexOf("x"));
    const std::size_t color = static_cast<std::size_t>(prototipo.IndexOf("color"));
    std::vector<Hash> derivados;
    for (int i = 0; i < 64; ++i) {
        Hash d = prototipo.Derivado();
        if (i % 2) {
            d.SetAt(x, i);
            d.SetAt(color, "#ffffff");
        }
        d.Congelar();
        derivados.push_back(d);
    }
    std::atomic<int> errores{0};
    std::vector<std::thread> hilos;
    for (int t = 0; t < 4; ++t) {
        hilos.emplace_back([&] {
            for (int vuelta = 0; vuelta < 50; ++vuelta) {
                for (int i = 0; i < 64; ++i) {
                    const render::TRegistro r(derivados[static_cast<std::size_t>(i)]);
                    if (r.Num("x") != (i % 2 ? i : 10) ||
                        r.Color("color")->r != (i % 2 ? 1 : 17 / 255.0))
                        ++errores;
                }
            }
            render::TRegistro::OlvidarPlantillas();
        });
    }
    for (std::thread& h : hilos) h.join();
    EXPECT_EQ(errores.load(), 0);
}

}  // namespace
}  // namespace qv

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

// The warnings, notices and discarded objects of one run, gathered from every execution's
// context. A run executes the template once per page, so the same warning comes back
// page after page: each distinct one is kept once with the pages it appeared on (a page
// executed again, as the last page is, does not count twice). Memory stays bounded: past
// kMaxDistintos distinct entries of a kind only the totals grow.
class TAvisosRun {
  public:
    static constexpr std::size_t kMaxDistintos = 100;

    // Everything forgotten: a new run.
    void Vaciar();
    // Only what executions reported: the measuring pass of a two-pass run is not the
    // document the host gets.
    void VaciarEjecuciones();

    // A warning found before any page (template, data, file access).
    void AnadirGeneral(std::string_view mensaje);
    // What one execution's context reported; nPagina is the page it began.
    void Recoger(const Array& avisos, const Array& notas, const Array& descartados, std::int64_t nPagina);

    // What another run reported (one logical document of this run), its pages numbered
    // after the nPaginasAntes pages this run had; a general warning already here is
    // not added again.
    void Incorporar(const TAvisosRun& otro, std::int64_t nPaginasAntes);

    std::int64_t NumeroAvisos() const { return nGenerales_ + nAvisos_; }
    std::int64_t NumeroNotas() const { return nNotas_; }
    std::int64_t NumeroDescartados() const { return nDescartados_; }

    // {"nAvisos", "aAvisos": [{"cMensaje", "cTipo": "warning", "nPaginas", "nPrimeraPagina"}],
    //  "nNotas", "aNotas": [the same with "cTipo" "notice"],
    //  "nObjetosDescartados", "aObjetosDescartados": [the context's record + "nPaginas",
    //  "nPrimeraPagina"], "lTruncado"}. General warnings have page 0.
    Hash Resumen() const;

  private:
    struct Entrada {
        Value registro;  // the message text, or the discarded object's hash
        std::int64_t nPaginas = 0;
        std::int64_t nPrimeraPagina = 0;
        std::int64_t nUltimaPagina = -1;
    };
    struct Tipo {
        std::vector<Entrada> entradas;
        std::unordered_map<std::string, std::size_t> indice;
    };
    // Counts one sighting, once per page for a kept entry; answers whether it counted.
    static bool Anotar(Tipo& tipo, const std::string& clave, const Value& registro, std::int64_t nPagina,
                       bool& truncado);
    static Array Entradas(const Tipo& tipo, const char* claveRegistro, const char* cTipo);
    static void RecogerTextos(Tipo& tipo, const Array& textos, std::int64_t nPagina, std::int64_t& n,
                              bool& truncado);
    static void IncorporarTipo(Tipo& tipo, const Tipo& otro, std::int64_t nPaginasAntes, bool& truncado);

    std::vector<std::string> generales_;
    std::int64_t nGenerales_ = 0;
    Tipo avisos_;
    Tipo notas_;
    Tipo descartados_;
    std::int64_t nAvisos_ = 0;
    std::int64_t nNotas_ = 0;
    std::int64_t nDescartados_ = 0;
    bool lTruncado_ = false;
};

}  // namespace qv

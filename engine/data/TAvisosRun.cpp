/*
 * Folds the messages reported page after page into distinct entries with page counts, plus running
 * totals, and turns them into one summary hash. Page reports enter through Recoger, which passes
 * texts and discarded objects on to Anotar; that decides whether a sighting opens an entry, adds a
 * page or is a repeat. Incorporar adds another run's tallies with its pages shifted. The totals
 * keep growing past the entry limit, so Resumen can report more sightings than it lists.
 */
#include "engine/data/TAvisosRun.h"

#include <algorithm>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"

namespace qv {

void TAvisosRun::Vaciar() {
    generales_.clear();
    nGenerales_ = 0;
    VaciarEjecuciones();
}

void TAvisosRun::VaciarEjecuciones() {
    avisos_ = Tipo();
    notas_ = Tipo();
    descartados_ = Tipo();
    nAvisos_ = 0;
    nNotas_ = 0;
    nDescartados_ = 0;
    // General warnings survive this reset, so the flag is worked out from them alone: a total
    // above the number of kept texts, say 103 against 100, means some were dropped.
    lTruncado_ = generales_.size() < static_cast<std::size_t>(nGenerales_);
}

void TAvisosRun::AnadirGeneral(std::string_view mensaje) {
    ++nGenerales_;
    if (generales_.size() < kMaxDistintos) {
        generales_.emplace_back(mensaje);
    } else {
        lTruncado_ = true;
    }
}

bool TAvisosRun::Anotar(Tipo& tipo, const std::string& clave, const Value& registro, std::int64_t nPagina,
                        bool& truncado) {
    const auto it = tipo.indice.find(clave);
    if (it == tipo.indice.end()) {
        if (tipo.entradas.size() >= kMaxDistintos) {
            // With the list full there is no entry to remember the page, so a new key counts at
            // every sighting, even twice on one page.
            truncado = true;
            return true;
        }
        tipo.indice.emplace(clave, tipo.entradas.size());
        tipo.entradas.push_back(Entrada{registro, 1, nPagina, nPagina});
        return true;
    }
    Entrada& e = tipo.entradas[it->second];
    // Only the last page seen is compared, so one page's reports must come together: pages 4, 4, 5
    // give nPaginas 2, while 4, 5, 4 would give 3.
    if (e.nUltimaPagina == nPagina) return false;
    e.nUltimaPagina = nPagina;
    ++e.nPaginas;
    return true;
}

void TAvisosRun::RecogerTextos(Tipo& tipo, const Array& textos, std::int64_t nPagina, std::int64_t& n,
                               bool& truncado) {
    for (const Value& aviso : textos) {
        const std::string texto(aviso.IsString() ? aviso.AsStringView() : std::string_view(JsonWrite(aviso)));
        if (Anotar(tipo, texto, Value(texto), nPagina, truncado)) ++n;
    }
}

void TAvisosRun::Recoger(const Array& avisos, const Array& notas, const Array& descartados, std::int64_t nPagina) {
    RecogerTextos(avisos_, avisos, nPagina, nAvisos_, lTruncado_);
    RecogerTextos(notas_, notas, nPagina, nNotas_, lTruncado_);
    for (const Value& d : descartados) {
        // One entry per object and reason.
        const std::string clave = JsonWrite(HGet(d, "id", Value())) + "\n" + JsonWrite(HGet(d, "motivo", Value()));
        // The first record seen for a key is the one kept; later ones only add pages.
        if (Anotar(descartados_, clave, d, nPagina, lTruncado_)) ++nDescartados_;
    }
}

void TAvisosRun::IncorporarTipo(Tipo& tipo, const Tipo& otro, std::int64_t nPaginasAntes, bool& truncado) {
    // Entries in the other run's order (of their first page), not the index map's.
    std::vector<const std::string*> claves(otro.entradas.size(), nullptr);
    // The map leads from key to position; turning it round lets the loop below walk by position
    // and still know each key. The pointers refer to keys inside otro.
    for (const auto& [clave, i] : otro.indice) claves[i] = &clave;
    for (std::size_t i = 0; i < otro.entradas.size(); ++i) {
        if (!claves[i]) continue;
        const std::string& clave = *claves[i];
        const Entrada& e = otro.entradas[i];
        const auto it = tipo.indice.find(clave);
        if (it != tipo.indice.end()) {
            Entrada& mia = tipo.entradas[it->second];
            mia.nPaginas += e.nPaginas;
            // nPrimeraPagina stays as it was, since the other run's pages come after these: with
            // nPaginasAntes 3, its page 2 becomes 5.
            mia.nUltimaPagina = e.nUltimaPagina + nPaginasAntes;
        } else if (tipo.entradas.size() >= kMaxDistintos) {
            truncado = true;
        } else {
            tipo.indice.emplace(clave, tipo.entradas.size());
            tipo.entradas.push_back(
                Entrada{e.registro, e.nPaginas, e.nPrimeraPagina + nPaginasAntes, e.nUltimaPagina + nPaginasAntes});
        }
    }
}

void TAvisosRun::Incorporar(const TAvisosRun& otro, std::int64_t nPaginasAntes) {
    for (const std::string& g : otro.generales_) {
        if (std::find(generales_.begin(), generales_.end(), g) == generales_.end()) AnadirGeneral(g);
    }
    IncorporarTipo(avisos_, otro.avisos_, nPaginasAntes, lTruncado_);
    IncorporarTipo(notas_, otro.notas_, nPaginasAntes, lTruncado_);
    IncorporarTipo(descartados_, otro.descartados_, nPaginasAntes, lTruncado_);
    // Totals are added whole, even for entries the limit kept out.
    nAvisos_ += otro.nAvisos_;
    nNotas_ += otro.nNotas_;
    nDescartados_ += otro.nDescartados_;
    lTruncado_ = lTruncado_ || otro.lTruncado_;
}

Array TAvisosRun::Entradas(const Tipo& tipo, const char* claveRegistro, const char* cTipo) {
    Array out;
    out.reserve(tipo.entradas.size());
    for (const Entrada& e : tipo.entradas) {
        Hash h;
        if (const Hash* registro = e.registro.HashPtr()) {
            // Cloned because the fields set below would otherwise end up in the stored record too.
            h = registro->Clone();
        } else {
            h.Set(claveRegistro, e.registro);
        }
        if (cTipo) h.Set("cTipo", cTipo);
        h.Set("nPaginas", Value::Int(e.nPaginas));
        h.Set("nPrimeraPagina", Value::Int(e.nPrimeraPagina));
        out.Add(std::move(h));
    }
    return out;
}

Hash TAvisosRun::Resumen() const {
    Array avisos;
    for (const std::string& g : generales_) {
        avisos.Add(Hash{{"cMensaje", g},
                        {"cTipo", "warning"},
                        {"nPaginas", Value::Int(0)},
                        {"nPrimeraPagina", Value::Int(0)}});
    }
    for (Value& v : Entradas(avisos_, "cMensaje", "warning")) avisos.Add(std::move(v));
    // nAvisos counts sightings, not list items: one warning on 3 pages adds 3 here but a single
    // item to aAvisos.
    return Hash{{"nAvisos", Value::Int(NumeroAvisos())},
                {"aAvisos", std::move(avisos)},
                {"nNotas", Value::Int(nNotas_)},
                {"aNotas", Entradas(notas_, "cMensaje", "notice")},
                {"nObjetosDescartados", Value::Int(nDescartados_)},
                {"aObjetosDescartados", Entradas(descartados_, "motivo", nullptr)},
                {"lTruncado", lTruncado_}};
}

}  // namespace qv

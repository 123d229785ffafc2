/*
 * Keeps at most one request under way: the constructor asks for the first page, and each
 * successful Siguiente takes the answer and asks for the next, sending along the pages given to
 * Liberar.
 */
#include "engine/render/TLectorPaginas.h"

#include <utility>

namespace qv::render {

TLectorPaginas::TLectorPaginas(TDocumentoRenderizable& doc, std::int64_t desde, std::int64_t hasta)
    : doc_(doc), siguiente_(desde), hasta_(hasta), relevo_([this](Lectura& l) {
          // Releasing the drawn pages first frees their memory before another page is read.
          l.soltar.clear();
          Leida leida;
          leida.pagina = doc_.LeerPagina(l.n, leida.error);
          return leida;
      }) {
    // Whatever the document still writes is written before the reader starts.
    doc_.Sincronizar();
    Pedir();
}

void TLectorPaginas::Pedir() {
    if (siguiente_ > hasta_) return;
    std::string error;
    if (!relevo_.Enviar(Lectura{siguiente_, std::move(soltar_)}, error)) {
        // Kept for Siguiente to report, since the constructor calls this too and returns nothing.
        error_ = "No se pudo iniciar la lectura de paginas: " + error;
        return;
    }
    soltar_.clear();
    ++siguiente_;
}

bool TLectorPaginas::Siguiente(Hash& pagina, std::string& error) {
    auto r = relevo_.Recibir();
    if (!r) {
        error = error_.empty() ? "No hay mas paginas" : error_;
        return false;
    }
    if (!r->valor) {
        error = "Error al leer la pagina: " + r->error;
        return false;
    }
    pagina = std::move(r->valor->pagina);
    error = std::move(r->valor->error);
    // A failed read ends the chain: no further page is asked for.
    if (!error.empty()) return false;
    Pedir();
    return true;
}

void TLectorPaginas::Liberar(Hash& pagina) {
    soltar_.push_back(std::move(pagina));
    pagina = Hash();
}

}  // namespace qv::render

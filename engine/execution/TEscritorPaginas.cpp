#include "engine/execution/TEscritorPaginas.h"

#include <exception>
#include <utility>

#include "engine/core/FileSystem.h"
#include "engine/core/ValueSerializer.h"

namespace qv {

TEscritorPaginas::TEscritorPaginas() : relevo_(&TEscritorPaginas::Escribir) {}

TEscritorPaginas::~TEscritorPaginas() {
    Value pagina;
    std::string ruta;
    Esperar(pagina, ruta);
    if (!preparado_.empty()) DeleteFile(preparado_);
}

TEscritorPaginas::Escrita TEscritorPaginas::Escribir(Escritura& e) {
    Escrita r;
    r.ruta = e.ruta;
    try {
        r.marcados = e.marcar ? e.marcar(e.pagina) : Array();
        r.bien = WriteWholeFile(e.ruta, SerializeValue(e.pagina));
        if (!r.bien) r.error = "no se pudo escribir " + e.ruta;
        // The next page's file, made here rather than on the thread that builds pages.
        if (r.bien && !e.prefijo.empty()) r.preparado = CreateTempFile(e.prefijo);
    } catch (const std::exception& ex) {
        r.bien = false;
        r.error = ex.what();
    }
    // A page that was not written goes back; a written one is released with the job, here.
    if (!r.bien) r.pagina = std::move(e.pagina);
    return r;
}

bool TEscritorPaginas::Empezar(Value& pagina, std::string ruta, std::function<Array(const Value&)> marcar,
                               std::string prefijo, std::string& error) {
    // One file made ready at a time.
    if (!preparado_.empty()) prefijo.clear();
    Escritura e{std::move(pagina), std::move(ruta), std::move(marcar), std::move(prefijo)};
    if (relevo_.Enviar(std::move(e), error)) return true;
    pagina = std::move(e.pagina);
    return false;
}

bool TEscritorPaginas::Esperar(Value& pagina, std::string& ruta, Array* marcados, std::string* error) {
    auto r = relevo_.Recibir();
    if (!r) return false;
    if (!r->valor) {
        // Only a failure outside the write itself gets here: the page is lost with it.
        if (error) *error = r->error;
        return false;
    }
    Escrita& e = *r->valor;
    pagina = std::move(e.pagina);
    ruta = std::move(e.ruta);
    if (marcados) *marcados = std::move(e.marcados);
    if (error) *error = std::move(e.error);
    if (!e.preparado.empty()) preparado_ = std::move(e.preparado);
    return e.bien;
}

std::string TEscritorPaginas::TomarArchivoPreparado() {
    if (Ocupado()) return std::string();
    return std::exchange(preparado_, std::string());
}

}  // namespace qv

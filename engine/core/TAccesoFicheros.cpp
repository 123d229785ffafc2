/*
 * Decides whether a path lies below one of a set of root directories and keeps a list of refused
 * paths. Roots and queried paths both go through realpath before being compared as text, so links
 * and ".." cannot change the outcome. Permitido does not note refusals itself: the caller reports
 * them with AnotarRechazo and collects them with TomarRechazos. The mutex guards only that list,
 * not the roots.
 */
#include "engine/core/TAccesoFicheros.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qv {

namespace {

// The real path, or "" when it cannot be resolved.
std::string RutaReal(const std::string& ruta) {
    if (ruta.empty()) return "";
    char* real = ::realpath(ruta.c_str(), nullptr);
    if (!real) return "";
    std::string out(real);
    std::free(real);
    return out;
}

bool Debajo(const std::string& ruta, const std::string& raiz) {
    if (raiz == "/") return !ruta.empty() && ruta[0] == '/';
    // The separator check keeps "/datos2/a" out of root "/datos"; the root itself does not count
    // as below.
    return ruta.size() > raiz.size() && ruta.compare(0, raiz.size(), raiz) == 0 && ruta[raiz.size()] == '/';
}

}  // namespace

bool TAccesoFicheros::AnadirRaiz(const std::string& directorio) {
    const std::string real = RutaReal(directorio);
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A directory already present, even through a link, is not stored twice but still returns
    // true.
    if (std::find(raices_.begin(), raices_.end(), real) == raices_.end()) raices_.push_back(real);
    return true;
}

void TAccesoFicheros::QuitarRaices() {
    raices_.clear();
}

bool TAccesoFicheros::Permitido(const std::string& ruta) const {
    if (raices_.empty()) return true;
    const std::string real = RutaReal(ruta);
    if (real.empty()) return false;
    return std::any_of(raices_.begin(), raices_.end(), [&real](const std::string& r) { return Debajo(real, r); });
}

void TAccesoFicheros::AnotarRechazo(const std::string& ruta) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (rechazos_.size() >= kMaxRechazos) return;
    if (std::find(rechazos_.begin(), rechazos_.end(), ruta) == rechazos_.end()) rechazos_.push_back(ruta);
}

std::vector<std::string> TAccesoFicheros::TomarRechazos() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(rechazos_);
    return out;
}

std::shared_ptr<TAccesoFicheros> TAccesoFicheros::MismasRaices() const {
    auto copia = std::make_shared<TAccesoFicheros>();
    copia->raices_ = raices_;
    return copia;
}

}  // namespace qv

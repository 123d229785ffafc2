#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

// Where formulas and objects may read files from. Without roots every path is
// readable (the library's default); with roots only files whose real path (links and
// ".." resolved) lies below one of them. Refused paths are noted, so that the run that
// asked can warn about them.
class TAccesoFicheros {
  public:
    static constexpr std::size_t kMaxRechazos = 100;

    // Adds a directory; false (and nothing added) when it is not an existing directory.
    bool AnadirRaiz(const std::string& directorio);
    void QuitarRaices();
    bool Restringido() const { return !raices_.empty(); }
    const std::vector<std::string>& Raices() const { return raices_; }

    // Whether an existing file may be read. A path that cannot be resolved is refused
    // when access is restricted.
    bool Permitido(const std::string& ruta) const;

    // The same roots, with no refusals noted: for a run of its own on another thread.
    std::shared_ptr<TAccesoFicheros> MismasRaices() const;

    // Notes a refused path (each once, at most kMaxRechazos).
    void AnotarRechazo(const std::string& ruta) const;
    // The refused paths noted since the last call, in order; forgets them.
    std::vector<std::string> TomarRechazos() const;

  private:
    std::vector<std::string> raices_;  // real paths, without a trailing separator ("/" stays)
    mutable std::mutex mutex_;
    mutable std::vector<std::string> rechazos_;
};

}  // namespace qv

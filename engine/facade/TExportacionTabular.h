#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "engine/core/Value.h"

namespace qv {

class TAccesoFicheros;
class TConectorDatosReg;
class TPlantilla;

// The tables' tabular data (a document's aDataTables): every exportable object of a
// template evaluated over all the detail records.
//
// It can be worked out on a second thread while the pages are made. It is then given
// things of its own, prepared on the caller's thread: a template built for it, its
// records, options and connector, with no container shared with the page run (a
// container's lookup index is built lazily, so two threads may not look into one).
// The page total is not known before the pages are made: the data is worked out for one
// page and taken only if no formula asked for the total.
class TExportacionTabular {
  public:
    struct Entrada {
        std::unique_ptr<TPlantilla> plantilla;
        Hash opciones;  // the run's options; nTotalPaginasRuntime is set here
        std::shared_ptr<TConectorDatosReg> conector;
        std::shared_ptr<const TAccesoFicheros> acceso;
    };

    TExportacionTabular() = default;
    ~TExportacionTabular();
    TExportacionTabular(const TExportacionTabular&) = delete;
    TExportacionTabular& operator=(const TExportacionTabular&) = delete;

    // The data for `nTotalPaginas` pages, on the calling thread. `lUsaTotal` (when given)
    // tells whether a formula asked for the page total.
    static Array Calcular(TPlantilla& plantilla, Hash opciones, const std::shared_ptr<TConectorDatosReg>& conector,
                          const std::shared_ptr<const TAccesoFicheros>& acceso, std::int64_t nTotalPaginas,
                          bool* lUsaTotal = nullptr);

    // Starts the work on a second thread. Destroying this object before Tomar stops it.
    void Empezar(Entrada entrada);
    // Waits for it. True with the data in `tablas` when it holds for `nTotalPaginas`
    // pages; false when it must be worked out again (it failed, or it used the total).
    bool Tomar(std::int64_t nTotalPaginas, Array& tablas);

    // A copy of `v` in `copia` in which no array or hash is shared with the original;
    // false for a value nested deeper than a copy goes.
    static bool CopiaProfunda(const Value& v, Value& copia, int nivel = 0);

  private:
    Entrada entrada_;
    std::shared_ptr<std::atomic<bool>> parar_ = std::make_shared<std::atomic<bool>>(false);
    std::thread hilo_;
    Array tablas_;
    bool lUsaTotal_ = false;
    std::exception_ptr error_;
};

}  // namespace qv

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Value.h"

namespace qv {

class TAccesoFicheros;
class TConectorDatosReg;
class TPlantilla;

// The tables' tabular data (a document's aDataTables): every exportable object of a
// template evaluated over all the detail records.
//
// It is worked out on a second thread while the pages are made. That thread gets a
// template, options and connector of its own, and shares frozen values with the page run
// (Congelar): the detail records and what the options and connector hold, which neither
// thread changes.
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
    // How tests make the work fail: what starts its thread (std::thread's constructor when
    // empty), and what runs on that thread before the data is worked out. Either may throw.
    struct Ensayo {
        std::function<std::thread(std::function<void()>)> arrancar;
        std::function<void()> antesDeCalcular;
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

    // Starts the work on a second thread. False with `error` when the thread could not
    // start. Destroying this object before Tomar stops it.
    bool Empezar(Entrada entrada, std::string& error, const Ensayo& ensayo = Ensayo());
    // Waits for it. True with the data in `tablas` when it holds for `nTotalPaginas`
    // pages; false with `error` empty when it must be worked out again for that total (a
    // formula asked for the total), false with `error` when the work failed.
    bool Tomar(std::int64_t nTotalPaginas, Array& tablas, std::string& error);

  private:
    // On the worker's thread, where nothing may escape.
    void Fallar(const char* que) noexcept;

    Entrada entrada_;
    std::shared_ptr<std::atomic<bool>> parar_ = std::make_shared<std::atomic<bool>>(false);
    std::thread hilo_;
    Array tablas_;
    bool lUsaTotal_ = false;
    bool lFallo_ = false;
    std::string error_;
};

}  // namespace qv

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

class TObjectBase;

// One table line as the table draws it, with what does not change from record to record
// worked out once: geometry, colours, borders, the finished records with their
// per-record entries left to fill in, and the cell objects. Only lines whose colours
// have no formula use one. The table drops its plans when the members or the frame
// colour they were made from change, and each plan checks its line and z.
struct TTablaPlanLinea {
    // A prototype record and the positions of the entries a record sets.
    struct Registro {
        Hash proto;
        std::size_t id = 0, y = 0;
    };
    struct Celda {
        Hash celda;  // the normalised cell, for the paths that need it whole
        std::string tipo;
        std::shared_ptr<TObjectBase> objeto;  // null: the cell prints no content
        bool conFondo = false;
        bool conSeparador = false;
        Registro fondo, separador;
        std::string sufijoFondo, sufijoContenido, sufijoSeparador;  // id tails after the base
        double x = 0, w = 0;
        Value mmX, mmW;
    };

    std::string k;
    std::int64_t n = 0;
    Hash linea;  // identity of the line the plan was made from
    double z = 0;
    bool rapido = false;  // false: a colour has a formula, the line is drawn the long way

    double reservadoArriba = 0, reservadoAbajo = 0;
    double x = 0, w = 0, h = 0;
    double paddingArriba = 0, ch = 0;
    Value mmCh, mmZContenido;
    bool arriba = false;       // the line's top border, before the previous line can take it
    bool otrosBordes = false;  // right, bottom or left border
    std::string relleno;
    // Zebra colours and opacities by record parity; an empty colour keeps `relleno`.
    bool zebra = false;
    std::string zebraColor[2];
    double zebraOpacidad[2] = {1, 1};

    Registro linea0, borde;
    std::size_t lineaFondo = 0, lineaOpacidad = 0, lineaArriba = 0, bordeArriba = 0;
    std::string prefijo;  // table id + "_" + section key
    std::string sufijoLinea, sufijoBorde;
    std::vector<Celda> celdas;
};

}  // namespace qv

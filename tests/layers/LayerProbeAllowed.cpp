// A data-layer source may include its own folder and every folder before it; if this stops
// compiling, the refusals of the other probes prove nothing.
#include "engine/core/Value.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/data/TContextoEjecucion.h"
#include "TConectorDatos.h"

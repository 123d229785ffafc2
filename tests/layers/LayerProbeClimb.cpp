// The same reach written relative to this file: from engine/data/ or tests/layers/ in the source
// tree it would name the real facade header, so it must stay inside the data layer's view.
#include "../../engine/facade/TQvEngine.h"

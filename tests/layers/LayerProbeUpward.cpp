// A data-layer source reaching up to the facade: the build must not find the header.
#include "engine/facade/TQvEngine.h"

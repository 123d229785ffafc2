#pragma once

// Helpers shared by the TFuncFormulas*.cpp files; not part of the library's interface.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Value.h"

namespace qv::funcformulas {

// "[Funcion NAME no valida]" for the display spelling NAME.
Value Rechazo(std::string_view display);

// "[Funcion NAME: texto de mas de N bytes]": a result longer than TFuncFormulas::kMaxTexto.
std::string TextoDemasiadoLargo(std::string_view display);

// The number of x: read from its plain text form, as every formula operand is.
Number NumeroDe(const Value& x);
// The integer part (toward zero) of the number of x.
std::int64_t EnteroDe(const Value& x);
// Saturates to the int range.
int AInt(std::int64_t v) noexcept;

}  // namespace qv::funcformulas

// Number functions.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/formula/TFuncFormulas.h"
#include "engine/formula/TFuncFormulasInternal.h"

namespace qv {

using namespace funcformulas;

Value TFuncFormulas::Abs(const Value& x) const {
    if (!EsNumerico(x)) return Rechazo("Abs");
    Number n = NumeroDe(x);
    if (!n.IsNegative()) return Value(n);
    // The smallest 64-bit integer has no positive counterpart, so it is negated as a real instead.
    if (n.isInt && n.i != std::numeric_limits<std::int64_t>::min()) {
        n.i = -n.i;
    } else {
        n = Number::Real(-n.AsDouble(), n.dec);
    }
    return Value(n);
}

Value TFuncFormulas::Int(const Value& x) const {
    if (!EsNumerico(x)) return Rechazo("Int");
    return Value::Int(EnteroDe(x));
}

Value TFuncFormulas::Exp10(const Value& x) const {
    if (!EsNumerico(x)) return Rechazo("Exp10");
    const double v = std::pow(10.0, NumeroDe(x).AsDouble());
    // Whole results come back as integers, so 3 gives 1000, while -1 gives the real 0.1. An
    // infinite result also takes the second return.
    if (std::isfinite(v) && v == std::trunc(v))
        return Value(NumberIntegralToInt(Number::Real(v, 0)));
    return Value::Num(v, 2);
}

Value TFuncFormulas::Round(const Value& x, const Value& d) const {
    if (!EsNumerico(x) || !EsNumerico(d)) return Rechazo("Round");
    std::int64_t places = EnteroDe(d);
    // Negative places round to the left of the point: 1234 with -2 gives 1200. With zero or fewer
    // places nothing remains after the point, so the result is returned as an integer.
    places = std::clamp<std::int64_t>(places, -Number::kMaxDecimals, Number::kMaxDecimals);
    const Number r = NumberRound(NumeroDe(x), static_cast<int>(places));
    return Value(places <= 0 ? NumberIntegralToInt(r) : r);
}

}  // namespace qv

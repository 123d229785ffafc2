#pragma once

#include <string>

#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/facade/TQvEngine.h"

namespace qv::facade_test {

inline std::string J(const Value& v) {
    return JsonWrite(v);
}

// An engine with a job open on an empty template, in the given input encoding.
inline void OpenEmptyJob(TQvEngine& engine, bool utf8 = true) {
    if (utf8) engine.SetEncodingUTF8();
    engine.SetPlantillaContent("{}");
    engine.OpenJob();
}

}  // namespace qv::facade_test

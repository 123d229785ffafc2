#pragma once

namespace qv {

#ifndef QV_PROJECT_VERSION
#define QV_PROJECT_VERSION "0.0.0"
#endif

// Version of this project (from the build) and the engine build the host can ask for.
inline constexpr const char* kProjectVersion = QV_PROJECT_VERSION;
inline constexpr const char* kEngineBuildId = "20260830-logical-documents-v2";

}  // namespace qv

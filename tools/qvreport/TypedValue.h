#pragma once

#include <string>
#include <string_view>

#include "engine/core/Value.h"

namespace qvreport {

// A typed value {"tipo", "valor"} of the data files: with a date type ("fecha",
// "date", "d") and a "YYYY-MM-DD" or "YYYYMMDD" text it becomes a date, with
// "timestamp" a timestamp; any other typed value is its "valor". Values that are
// not typed are returned unchanged. A date or timestamp text that is neither blank nor a
// valid date is its text, and *error (when given) says why.
qv::Value UnwrapTypedValue(const qv::Value& v, std::string* error = nullptr);

// A new hash with every entry unwrapped as above (one level: the entries). The first
// invalid date goes into *error as "WHERE.KEY: reason".
qv::Hash UnwrapTypedEntries(const qv::Hash& h, std::string_view where = "", std::string* error = nullptr);

}  // namespace qvreport

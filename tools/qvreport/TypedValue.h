#pragma once

#include "engine/core/Value.h"

namespace qvreport {

// A typed value {"tipo", "valor"} of the data files: with a date type ("fecha",
// "date", "d") and a "YYYY-MM-DD" or "YYYYMMDD" text it becomes a date, with
// "timestamp" a timestamp; any other typed value is its "valor". Values that are
// not typed are returned unchanged.
qv::Value UnwrapTypedValue(const qv::Value& v);

// A new hash with every entry unwrapped as above (one level: the entries).
qv::Hash UnwrapTypedEntries(const qv::Hash& h);

}  // namespace qvreport

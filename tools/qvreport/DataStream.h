#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/facade/TQvEngine.h"

namespace qvreport {

// A data file read as a stream: the variables, their changes and the schemas whole, the
// records of its one detail group one at a time, so that a file of millions of records
// is never held in memory. A first pass checks the file, counts the records and keeps
// the records that bring a field no record before them had (the columns, typed by their
// first value as the whole file would type them); the records are read again as the run
// asks for them. Files of another shape are read whole (ReadDataFile).
class DataStream {
  public:
    // The first pass. False with `error` only when the file cannot be opened; a file that
    // is not valid JSON, or not of the shape a stream needs, is just not Streamable (read
    // it whole to hear what is wrong with it).
    bool Scan(const std::string& path, std::string& error);
    bool Streamable() const { return streamable_; }
    std::int64_t Records() const { return records_; }

    // To an engine with an open job, as SendDataFile would send them: "DataVar",
    // "DataVarAt", "DetalleSchema", then the columns the records bring.
    void SendHeader(qv::TQvEngine& engine, bool asWin1252) const;
    // The records, each as SendDataFile would send it, read again from the file one at a
    // time; the function gives false after the last one (or when the file changed).
    std::function<bool(qv::Hash&)> Source(bool asWin1252) const;
    const std::string& Group() const { return group_; }

  private:
    std::string path_;
    bool streamable_ = false;
    qv::Hash head_;                         // everything but the detail records
    std::string group_;                     // the detail group, as the file spells it
    long long firstRecord_ = -1;            // offset of the group's array
    std::int64_t records_ = 0;              // records that are objects
    std::vector<qv::Value> columns_;        // records that bring new fields, in order
};

}  // namespace qvreport

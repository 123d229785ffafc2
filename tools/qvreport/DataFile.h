#pragma once

#include <string>

#include "engine/core/Value.h"
#include "engine/facade/TQvEngine.h"

namespace qvreport {

// The template a command works on: "-" sends the text read from standard input as
// content, a file is given by name (the engine reads it). The engine would take a
// missing or broken template as an empty one; the command refuses it instead, with
// a message naming the file and the fault.
bool SetTemplateSource(qv::TQvEngine& engine, const std::string& path, std::string& error);

// Reads the template as above into a UTF-8 engine and opens a job on it; on failure
// prints the message to standard error and answers false.
bool OpenTemplateJob(qv::TQvEngine& engine, const std::string& path);

// Reads a data file: a JSON object, or a message naming the file and the fault.
bool ReadDataFile(const std::string& path, qv::Hash& data, std::string& error);

// Sends a data file's content to an engine with an open job, in this order: "DataVar"
// groups, "DataVarAt" entries, "DetalleSchema" groups, then every record of each
// "DetalleVar" group. Typed values {"tipo", "valor"} are unwrapped. With asWin1252
// field names and texts are sent in Windows-1252, as such a host would send them.
// Each detail record is dropped from `data` once sent: the engine keeps its own copy,
// and a file of a million records must not stay in memory twice.
void SendDataFile(qv::TQvEngine& engine, qv::Hash& data, bool asWin1252);

// One group's fields as SendDataFile sends them: typed values unwrapped and, with
// asWin1252, names and texts in Windows-1252.
qv::Value DataFields(const qv::Value& fields, bool asWin1252);
// "WHERE: reason" for the first typed date or timestamp of the data that is not one; ""
// when all are sound.
std::string InvalidTypedValue(const qv::Hash& data);

}  // namespace qvreport

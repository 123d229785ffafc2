/*
 * Replaces the typed values of a data file by plain ones. UnwrapTypedValue decides on a single
 * value, and UnwrapTypedEntries applies it to each entry of a hash and puts the entry's location
 * before the reason for a failure.
 */
#include "tools/qvreport/TypedValue.h"

#include "engine/core/CodePage.h"
#include "engine/core/DateTime.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"

namespace qvreport {

qv::Value UnwrapTypedValue(const qv::Value& v, std::string* error) {
    const qv::Hash* h = v.HashPtr();
    // Exactly these two keys are required: a hash with a third one is ordinary data and comes back
    // whole.
    if (!h || h->size() != 2 || !h->Has("tipo") || !h->Has("valor")) return v;
    const qv::Value& valor = h->Get("valor");
    const std::string tipo = qv::LowerCase(qv::TrimView(h->Get("tipo").AsStringView()));
    if (valor.IsString()) {
        if (tipo == "fecha" || tipo == "date" || tipo == "d") {
            const qv::Date d = qv::DateFromSerialOrIso(valor.AsStringView());
            // An empty date from a text that is not blank means the parse failed; a blank text
            // gives an empty date without an error.
            if (!d.IsEmpty() || qv::IsBlankText(valor.AsStringView())) return qv::Value(d);
            if (error) *error = qv::JsonWrite(qv::Value(qv::AbreviarUtf8(valor.AsStringView(), 40))) +
                                " is not a date (YYYY-MM-DD or YYYYMMDD)";
        } else if (tipo == "timestamp") {
            const qv::Timestamp t = qv::TimestampFromIso(valor.AsStringView());
            if (!t.IsEmpty() || qv::IsBlankText(valor.AsStringView())) return qv::Value(t);
            if (error) *error = qv::JsonWrite(qv::Value(qv::AbreviarUtf8(valor.AsStringView(), 40))) +
                                " is not a timestamp (YYYY-MM-DDTHH:MM:SS)";
        }
    }
    return valor;
}

qv::Hash UnwrapTypedEntries(const qv::Hash& h, std::string_view where, std::string* error) {
    qv::Hash out;
    out.reserve(h.size());
    std::string motivo;
    for (const qv::Hash::Entry& e : h) {
        out.Set(e.key, UnwrapTypedValue(e.value, error ? &motivo : nullptr));
        if (!motivo.empty()) {
            // motivo is filled only when error was given, so error is not null here. Text already
            // in it is kept.
            if (error->empty()) *error = std::string(where) + (where.empty() ? "" : ".") + e.key.str() + ": " + motivo;
            motivo.clear();
        }
    }
    return out;
}

}  // namespace qvreport

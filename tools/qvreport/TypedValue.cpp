#include "tools/qvreport/TypedValue.h"

#include "engine/core/CodePage.h"
#include "engine/core/DateTime.h"
#include "engine/core/TextUtil.h"

namespace qvreport {

qv::Value UnwrapTypedValue(const qv::Value& v) {
    const qv::Hash* h = v.HashPtr();
    if (!h || h->size() != 2 || !h->Has("tipo") || !h->Has("valor")) return v;
    const qv::Value& valor = h->Get("valor");
    const std::string tipo = qv::LowerCase(qv::TrimView(h->Get("tipo").AsStringView()));
    if (valor.IsString()) {
        if (tipo == "fecha" || tipo == "date" || tipo == "d") {
            const qv::Date d = qv::DateFromSerialOrIso(valor.AsStringView());
            if (!d.IsEmpty() || qv::IsBlankText(valor.AsStringView())) return qv::Value(d);
        } else if (tipo == "timestamp") {
            const qv::Timestamp t = qv::TimestampFromIso(valor.AsStringView());
            if (!t.IsEmpty() || qv::IsBlankText(valor.AsStringView())) return qv::Value(t);
        }
    }
    return valor;
}

qv::Hash UnwrapTypedEntries(const qv::Hash& h) {
    qv::Hash out;
    out.reserve(h.size());
    for (const qv::Hash::Entry& e : h) out.Set(e.key, UnwrapTypedValue(e.value));
    return out;
}

}  // namespace qvreport

// Progress reports to the host: monotonic, throttled, cancellable.
#include <algorithm>

#include "engine/core/Clock.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

// Passes run progress to a host callback and lets its answer stop the run. Reports come from the
// run itself and from the callables set up in ApplyProgressOptions, and meet in NotifyProgress,
// which raises the shared line and page counters, holds back calls closer than 500 ms unless
// forced, and sets lCanceled when the host refuses. FinishProgress comes last: it sends the final
// forced report and drops the document of a cancelled run.
constexpr std::int64_t kProgressIntervalMs = 500;

}  // namespace

TQvEngine& TQvEngine::SetProgressCallback(const Value& bCallback) {
    // Any other kind of value is ignored and the earlier callback stays; nil removes it.
    if (bCallback.IsCallable() || bCallback.IsNil()) bProgressCallback = bCallback;
    return *this;
}

TQvEngine& TQvEngine::SetProgressClock(std::function<std::int64_t()> reloj) {
    fProgressClock = std::move(reloj);
    return *this;
}

bool TQvEngine::NotifyProgress(const Value& nLine, const Value& nTotal, const Value& nPages, bool lForce) {
    if (lCanceled) return false;
    if (!bProgressCallback.IsCallable()) return true;
    const std::int64_t total = std::max<std::int64_t>(0, ValueToInt(nTotal));
    // Never goes back and does not pass the total: with 40 reported and a total of 100, 30 gives
    // 40 and 120 gives 100.
    const std::int64_t line = std::max(nProgressLine, std::min(total, std::max<std::int64_t>(0, ValueToInt(nLine))));
    const std::int64_t pages = std::max(nProgressPages, std::max<std::int64_t>(0, ValueToInt(nPages)));
    nProgressLine = line;
    nProgressTotal = total;
    nProgressPages = pages;
    const std::int64_t now = fProgressClock ? fProgressClock() : MillisecondCounter();
    // The counters have already advanced, so a held-back report is carried by the next one: after
    // a call at 1000 ms, 1400 returns here and 1500 goes out.
    if (!lForce && lProgressNotified && static_cast<double>(now) - nProgressLastTime < kProgressIntervalMs) return true;
    nProgressLastTime = static_cast<double>(now);
    lProgressNotified = true;
    const Value args[] = {Value::Int(line), Value::Int(total), Value::Int(pages)};
    const Value answer = bProgressCallback.Call(args);
    // Only a logical false cancels; nil or a number lets the run go on.
    if (answer.IsLogical() && !answer.AsBool()) lCanceled = true;
    return !lCanceled;
}

Value TQvEngine::ApplyProgressOptions(const Value& opciones) {
    if (!bProgressCallback.IsCallable() || !opciones.IsHash()) return opciones;
    Hash h = opciones.AsHash();
    // The callables live in this run's options only; the engine outlives the run.
    h.Set("lProgressActive", true);
    h.Set("bProgressRecord", Callable([this](std::span<const Value> a) {
              const Value n = a.empty() ? Value() : a[0];
              // While pages are only measured, the current line is sent again: the count stays
              // still but the host can still cancel.
              return Value(NotifyProgress(lProgressDefinitive ? n : Value::Int(nProgressLine), Value::Int(nProgressTotal),
                                          Value::Int(nProgressPages), false));
          }));
    h.Set("bProgressPage", Callable([this](std::span<const Value> a) {
              const Value n = a.empty() ? Value() : a[0];
              return Value(NotifyProgress(Value::Int(nProgressLine), Value::Int(nProgressTotal),
                                          lProgressDefinitive ? n : Value::Int(nProgressPages), false));
          }));
    return opciones;
}

std::shared_ptr<TDocumentoRenderizable> TQvEngine::FinishProgress(std::shared_ptr<TDocumentoRenderizable> oDoc) {
    // The host gets a document whose pages are all written.
    if (oDoc) oDoc->Sincronizar();
    if (lCanceled) {
        if (oDoc) oDoc->End();
        return nullptr;
    }
    if (!oDoc) return nullptr;
    if (!NotifyProgress(Value::Int(nProgressTotal), Value::Int(nProgressTotal), Value::Int(oDoc->TotalPaginas()), true)) {
        oDoc->End();
        return nullptr;
    }
    return oDoc;
}

}  // namespace qv

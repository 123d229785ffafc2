/*
 * Tests how the engine filters, limits and forwards progress reports, and how the host's answer
 * stops a run. The fixture installs a clock and a callback that read its own fields, so a test
 * moves time by changing now and decides the reply by changing answer. A call that reaches the
 * callback leaves one line,total,pages string in reports, and the tests compare that list with
 * what they fed in through the access struct.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"

namespace qv {

// Reaches the engine's private progress steps, which a run drives.
struct TQvEngineTestAccess {
    static bool Notify(TQvEngine& e, int line, int total, int pages, bool force) {
        return e.NotifyProgress(Value(line), Value(total), Value(pages), force);
    }
    static Value Apply(TQvEngine& e, const Value& options) { return e.ApplyProgressOptions(options); }
    static std::shared_ptr<TDocumentoRenderizable> Finish(TQvEngine& e, std::shared_ptr<TDocumentoRenderizable> d) {
        return e.FinishProgress(std::move(d));
    }
    static void Reset(TQvEngine& e) { e.ResetProgress(); }
    static void SetDefinitive(TQvEngine& e, bool definitive) { e.lProgressDefinitive = definitive; }
};

namespace {

using Access = TQvEngineTestAccess;

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        engine.SetProgressClock([this] { return now; });
        // The reply is read from answer at call time. Its initial nil value lets the run go on, so
        // a test that sets nothing is not cancelled.
        engine.SetProgressCallback(Value(Callable([this](std::span<const Value> a) {
            reports.push_back(std::to_string(a[0].AsNumber().i) + "," + std::to_string(a[1].AsNumber().i) + "," +
                              std::to_string(a[2].AsNumber().i));
            return answer;
        })));
        Access::Reset(engine);
    }
    std::string All() const {
        std::string s;
        for (const auto& r : reports) s += r + " ";
        return s;
    }

    TQvEngine engine;
    std::int64_t now = 1000;
    Value answer;
    std::vector<std::string> reports;
};

TEST_F(Progress, ReportsAreMonotonicAndThrottled) {
    EXPECT_TRUE(Access::Notify(engine, 0, 80, 0, true));
    EXPECT_TRUE(Access::Notify(engine, 5, 80, 0, false));  // within 500 ms: only stored
    now += 499;
    EXPECT_TRUE(Access::Notify(engine, 3, 80, 1, false));
    now += 1;
    // Exactly 500 ms is enough. The call passes 2 and 0, but the host receives the stored 5 and 1.
    EXPECT_TRUE(Access::Notify(engine, 2, 80, 0, false));  // never backwards
    now += 10;
    EXPECT_TRUE(Access::Notify(engine, 200, 80, 2, true));  // line kept within the total
    EXPECT_TRUE(Access::Notify(engine, -4, 80, -3, true));
    EXPECT_EQ(All(), "0,80,0 5,80,1 80,80,2 80,80,2 ");
}

TEST_F(Progress, CancellationIsOnlyALogicalFalseAndItSticks) {
    answer = Value();
    EXPECT_TRUE(Access::Notify(engine, 1, 10, 0, true));
    answer = Value(0);
    EXPECT_TRUE(Access::Notify(engine, 2, 10, 0, true));
    answer = Value(false);
    EXPECT_FALSE(Access::Notify(engine, 3, 10, 0, true));
    EXPECT_TRUE(engine.WasCanceled());
    answer = Value(true);
    EXPECT_FALSE(Access::Notify(engine, 4, 10, 0, true));
    EXPECT_EQ(reports.size(), 3u);  // not called again once cancelled
    // The reset is what clears the state; a later true answer did not.
    Access::Reset(engine);
    EXPECT_FALSE(engine.WasCanceled());
}

TEST_F(Progress, RunOptionsCarryTheReportingCallables) {
    const Value options = Access::Apply(engine, Value(Hash{{"x", 1}}));
    const Hash& h = *options.HashPtr();
    EXPECT_TRUE(h.Get("lProgressActive").AsBool());
    const Value seven[] = {Value(7)};
    // Measuring pass: the host only ever sees what the definitive pass reached.
    Access::SetDefinitive(engine, false);
    EXPECT_TRUE(h.Get("bProgressRecord").Call(seven).AsBool());
    // The clock moves 600 ms before each further call so that the throttle of 500 ms drops none of
    // them.
    now += 600;
    EXPECT_TRUE(h.Get("bProgressPage").Call(seven).AsBool());
    Access::SetDefinitive(engine, true);
    now += 600;
    EXPECT_TRUE(h.Get("bProgressRecord").Call(seven).AsBool());
    now += 600;
    EXPECT_TRUE(h.Get("bProgressPage").Call(seven).AsBool());
    EXPECT_EQ(All(), "0,0,0 0,0,0 0,0,0 0,0,7 ");  // total 0: no records in this job
    // Without a callback the options are left as they are.
    TQvEngine bare;
    EXPECT_FALSE(Access::Apply(bare, Value(Hash())).HashPtr()->Has("lProgressActive"));
}

TEST_F(Progress, FinishSendsTheLastReportOrEndsTheDocument) {
    auto doc = std::make_shared<TDocumentoRenderizable>(Value(210), Value(297));
    doc->AddPagina(Value(Array{}));
    doc->AddPagina(Value(Array{}));
    EXPECT_EQ(Access::Finish(engine, doc), doc);
    EXPECT_EQ(All(), "0,0,2 ");
    answer = Value(false);
    EXPECT_EQ(Access::Finish(engine, doc), nullptr);  // the final report may still cancel
    // The caller still holds the document, but ending it has emptied its page list.
    EXPECT_EQ(doc->TotalPaginas(), 0);
    EXPECT_EQ(Access::Finish(engine, nullptr), nullptr);
}

TEST_F(Progress, OnlyCallablesOrNilReplaceTheCallback) {
    // A number is ignored and the callback from SetUp stays in place; nil is the way to remove it.
    engine.SetProgressCallback(Value(5));
    EXPECT_TRUE(engine.bProgressCallback.IsCallable());
    engine.SetProgressCallback(Value());
    EXPECT_TRUE(engine.bProgressCallback.IsNil());
    EXPECT_TRUE(Access::Notify(engine, 1, 1, 1, true));  // nothing installed: go on
}

}  // namespace
}  // namespace qv

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/Golden.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::ExpectGolden;
using testing_tools::RunQvreport;

const std::string kGolden = std::string(QV_SOURCE_DIR) + "/tests/golden/";

TEST(QvreportExamples, JobRecordOfTheInvoice) {
    // Run from the golden folder so the recorded template path does not depend on the checkout.
    const auto r = RunQvreport("job job-invoice/template.json -d job-invoice/data.json", kGolden);
    EXPECT_EQ(r.code, 0);
    ExpectGolden("job-invoice/expected.json", r.text);
}

}  // namespace
}  // namespace qv

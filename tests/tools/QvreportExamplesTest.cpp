#include <gtest/gtest.h>

#include <string>

#include "tests/tools/Golden.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::ExpectGolden;
using testing_tools::RunQvreport;

const std::string kExamples = std::string(QV_SOURCE_DIR) + "/examples/";

TEST(QvreportExamples, JobRecordOfTheInvoice) {
    // Run from the examples folder so the recorded template path does not depend on the checkout.
    const auto r = RunQvreport("job invoice/template.json -d invoice/data.json", kExamples);
    EXPECT_EQ(r.code, 0);
    ExpectGolden("job-invoice/expected.json", r.text);
}

}  // namespace
}  // namespace qv

// +casing_rating: the casing's rated pressure against the run's peak, in the
// design report and as a warning with exit status 3.
#include <gtest/gtest.h>

#include <string>

#include "input/case_reader.h"
#include "support/test_support.h"

namespace {

// The example peaks at 70.156 bar (its design report).
TEST(CasingRating, AboveTheRatingOverTheFactorWarnsAndExitsThree) {
    workdir w(example_case_text() + "+casing_rating 100\n");   // 100 / 1.5 = 66.67 bar < 70.16
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("queima: warning: casing: the peak pressure of 70.16 bar"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("above the casing's rating of 100 bar divided by the safety factor 1.5 (66.67 bar): exit status 3"), std::string::npos) << r.err;
    const std::string report = read_text(w.path / "output" / "Motor exemplo KNSu_projeto.txt");
    EXPECT_NE(report.find("ACIMA da press\xE3o admiss\xEDvel"), std::string::npos) << report;
    // Margin: 66.667 / 70.156 - 1 = -4.97 %.
    EXPECT_NE(report.find("-4.97"), std::string::npos) << report;
}

TEST(CasingRating, UnderTheRatingIsCleanAndGivesTheMargin) {
    workdir w(example_case_text() + "+casing_rating 150 2\n");   // 75 bar allowed
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("casing"), std::string::npos) << r.err;
    const std::string report = read_text(w.path / "output" / "Motor exemplo KNSu_projeto.txt");
    EXPECT_NE(report.find("dentro da press\xE3o admiss\xEDvel"), std::string::npos) << report;
    // Factor reached 150 / 70.156 = 2.138; margin 75 / 70.156 - 1 = +6.90 %.
    EXPECT_NE(report.find("2.138"), std::string::npos) << report;
    EXPECT_NE(report.find("6.90"), std::string::npos) << report;
}

TEST(CasingRating, SettingRefusals) {
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"+casing_rating\n", "takes the casing's rated pressure in bar"},
        {"+casing_rating -3\n", "'-3' is not a positive number of bar"},
        {"+casing_rating 80 0.5\n", "'0.5' is not a number of at least 1"},
        {"+casing_rating 80 1.5 2\n", "takes the casing's rated pressure in bar"},
    };
    for (const auto& c : cases) {
        case_input in;
        const read_result r = parse_case(example_case_text() + c.line, "caso.txt", in);
        EXPECT_FALSE(r.ok) << c.line;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    case_input in;
    ASSERT_TRUE(parse_case(example_case_text() + "+casing_rating 80\n", "caso.txt", in).ok);
    EXPECT_EQ(in.casing_rating_bar, 80);
    EXPECT_EQ(in.casing_safety_factor, 1.5);
}

}  // namespace

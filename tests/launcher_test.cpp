// The text work of the Windows plotter launcher, and the quoting of one
// command-line argument by the rules CommandLineToArgvW reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/platform.h"

TEST(AdaptedScript, OnlyTheExactSetTimeLineChanges) {
    struct row {
        std::string in, out;
    };
    const std::vector<row> rows = {
        {" set time\n", " set timestamp\n"},
        {" set time\r\n", " set timestamp\r\n"},
        {"a\n set time", "a\n set timestamp"},                 // last line without its end
        {" set title 'x'\n set time\n", " set title 'x'\n set timestamp\n"},
        {"set time\n", "set time\n"},                           // without the leading blank
        {" set time \n", " set time \n"},
        {" set timefmt\n", " set timefmt\n"},
        {"  set time\n", "  set time\n"},
        {"", ""},
        {"\n\n", "\n\n"},
        {"x\xE9\r\n", "x\xE9\r\n"},                            // other bytes as they are
    };
    for (const auto& r : rows) EXPECT_EQ(adapted_script(r.in), r.out) << r.in;
}

TEST(PlotterArguments, SetTheEncodingThenReadStandardInput) {
    EXPECT_EQ(plotter_arguments(), (std::vector<std::string>{"-e", "set encoding iso_8859_1", "-"}));
}

TEST(ConfiguredPath, FirstLineThatIsNeitherBlankNorComment) {
    struct row {
        std::string text, path;
    };
    const std::vector<row> rows = {
        {"C:\\gnuplot\\bin\\gnuplot.exe\n", "C:\\gnuplot\\bin\\gnuplot.exe"},
        {"# where gnuplot is\r\n\r\n  \"C:\\Program Files\\gnuplot\"  \r\n", "C:\\Program Files\\gnuplot"},
        {"\xEF\xBB\xBF" "D:\\g\\gnuplot.exe", "D:\\g\\gnuplot.exe"},   // Notepad's byte order mark
        {"# only comments\n#\n", ""},
        {"", ""},
        {"\t\n", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(configured_path(r.text), r.path) << r.text;
}

TEST(PathFolders, SplitAtSemicolonsWithoutQuotesOrEmptyEntries) {
    EXPECT_EQ(path_folders("C:\\a;;\"C:\\b c\";C:\\d\\;"),
              (std::vector<std::string>{"C:\\a", "C:\\b c", "C:\\d\\"}));
    EXPECT_TRUE(path_folders("").empty());
}

TEST(PlotterCandidates, ConfiguredPathAloneElsePathThenInstallationRoots) {
    const std::vector<std::string> roots = {"C:\\Program Files", "", "C:"};
    EXPECT_EQ(plotter_candidates("D:\\g\\GNUPLOT.EXE", "C:\\a", roots), (std::vector<std::string>{"D:\\g\\GNUPLOT.EXE"}));
    EXPECT_EQ(plotter_candidates("D:\\g\\", "C:\\a", roots),
              (std::vector<std::string>{"D:\\g\\gnuplot.exe", "D:\\g\\bin\\gnuplot.exe"}));
    EXPECT_EQ(plotter_candidates("", "C:\\a;C:\\b\\", roots),
              (std::vector<std::string>{"C:\\a\\gnuplot.exe", "C:\\b\\gnuplot.exe",
                                        "C:\\Program Files\\gnuplot\\bin\\gnuplot.exe", "C:\\gnuplot\\bin\\gnuplot.exe"}));
}

TEST(FolderOf, BeforeTheLastSeparator) {
    EXPECT_EQ(folder_of("C:\\w\\gnuplot\\gnuplot.exe"), "C:\\w\\gnuplot");
    EXPECT_EQ(folder_of("Z:/w/gnuplot.exe"), "Z:/w");
    EXPECT_EQ(folder_of("gnuplot.exe"), ".");
}

// Expected forms from the documented parsing rules of CommandLineToArgvW:
// 2n backslashes before a quote give n and end or start quoting, 2n+1 give n
// and a literal quote; other backslashes are literal.
TEST(QuoteArgument, FormsThatCommandLineToArgvWReadsBack) {
    struct row {
        std::string arg, quoted;
    };
    const std::vector<row> rows = {
        {"plain", "plain"},
        {"./output/m_F.gnu", "./output/m_F.gnu"},
        {"C:\\dir\\", "C:\\dir\\"},                       // no quoting, backslashes literal
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir name\\", "\"C:\\dir name\\\\\""},      // trailing backslash doubled before the closing quote
        {"a\\\"b c", "\"a\\\\\\\"b c\""},                 // backslash then quote: 3 backslashes and the quote
        {"a\\\\b c", "\"a\\\\b c\""},                     // backslashes not before a quote stay single
        {"100% & ^ | < >", "\"100% & ^ | < >\""},         // nothing of a command interpreter matters
    };
    for (const auto& r : rows) EXPECT_EQ(quote_argument(r.arg), r.quoted) << r.arg;
}

TEST(TitleRefusal, LinuxRefusesNothingHere) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows refusals are in windows_platform_test";
#else
    for (const char* stem : {"a:b", "CON", "nul.txt", "x.", "a*b?\"<>|\\", "tab\there"})
        EXPECT_EQ(title_refusal(stem), "") << stem;
#endif
}

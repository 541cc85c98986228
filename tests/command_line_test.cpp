// The command line of every program, end to end: one row per program and
// situation, with the arguments, the exit status and the first line of
// standard output or standard error. Also the nearest-option search by edit
// distance, and `queima CASE_FILE` and its settings against the case's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool/command_line.h"

namespace {

// Where a row runs: the example case in a working directory (casos/caso.txt,
// named by empuxo.in), the same after queima has run it, or with one piece
// missing; for queima-fit, with the case's synthetic firing s.csv and no
// output/.
enum class where { example, after_run, no_output, no_case, no_pointer, firing_no_output };

// Names the stream whose first line a row checks. The other stream is left unchecked, except in
// rows with status 2, where standard output must be empty.
enum class stream { out, err };

// One run of one program. The test prepares a fresh directory as `at` says, runs `program` with
// `args` there, then compares the exit status and the start of one stream's first line. Rows share
// nothing, so their order is free and a new one can go anywhere in the table.
struct row {
    // The key that exe_of() maps to a path, not a path itself.
    const char* program;
    // One element per argument, so a path with spaces such as `table` stays a single argument.
    std::vector<std::string> args;
    where at;
    // In the table, 2 goes with a refused command line and 1 with a file or folder that is
    // missing. A row with 2 also gets the stricter checks on what was printed.
    int status;
    stream first_in;
    // A prefix rather than the whole line, so a row can stop before a part that varies: "queima 1"
    // leaves the rest of the version open, and "cannot open: " leaves out the reason that follows.
    std::string first_line;   // the first line of that stream starts with this
};

// Maps a program's name to the path the build passes in as a macro. The macros of queima and
// queima-eng must be defined for this file to compile; the other four sit behind #ifdef, so the
// tests still build when one of those programs is not built.
std::string exe_of(const std::string& program) {
    if (program == "queima") return QUEIMA_EXE;
    if (program == "queima-eng") return QUEIMA_ENG_EXE;
#ifdef QUEIMA_SWEEP_EXE
    if (program == "queima-sweep") return QUEIMA_SWEEP_EXE;
#endif
#ifdef QUEIMA_FIT_EXE
    if (program == "queima-fit") return QUEIMA_FIT_EXE;
#endif
#ifdef QUEIMA_STUDIO_EXE
    if (program == "queima-studio") return QUEIMA_STUDIO_EXE;
#endif
#ifdef QUEIMA_DESIGN_EXE
    if (program == "queima-design") return QUEIMA_DESIGN_EXE;
#endif
    // Reached for a program whose macro is undefined, and equally for a name that no branch knows.
    // Callers take the empty string as "skip this program", so a new program needs its branch here
    // before its rows run.
    return {};
}

// The table queima writes for the example case, relative to the working directory. It exists after
// a run of queima, which is why the queima-eng rows that read it use where::after_run; with
// where::example the same argument gives the "cannot open" row.
const char* const table = "output/Motor exemplo KNSu.txt";

// Builds the table afresh at each call. Several expected texts are cut short on purpose, since the
// test compares prefixes. Rows of a program that was not built may stay here: the test passes over
// them.
std::vector<row> rows() {
    return {
        // queima
        {"queima", {"--help"}, where::example, 0, stream::out,
         "queima: internal ballistics of a solid-propellant rocket motor. Runs the case file"},
        {"queima", {"-h"}, where::example, 0, stream::out,
         "queima: internal ballistics of a solid-propellant rocket motor. Runs the case file"},
        {"queima", {"--version"}, where::example, 0, stream::out, "queima 1"},
        {"queima", {"--stric"}, where::example, 2, stream::err, "queima: error: unknown option '--stric'; did you mean --strict?"},
        {"queima", {"--solv", "relaxed"}, where::example, 2, stream::err,
         "queima: error: unknown option '--solv'; did you mean --solver?"},
        {"queima", {"-o", "x"}, where::example, 2, stream::err, "queima: error: unknown option '-o'"},
        {"queima", {"--solver"}, where::example, 2, stream::err, "queima: error: --solver needs a value; see --help"},
        {"queima", {"--solver=fast"}, where::example, 2, stream::err,
         "queima: error: --solver 'fast': the solver is relaxed or bracketed"},
        {"queima", {"--condensed", "solid"}, where::example, 2, stream::err,
         "queima: error: --condensed 'solid': the condensed products are inert or flowing"},
        {"queima", {"--strict=yes"}, where::example, 2, stream::err, "queima: error: --strict takes no value"},
        {"queima", {"casos/caso.txt", "casos/outro.txt"}, where::example, 2, stream::err,
         "queima: error: unexpected argument 'casos/outro.txt'; see --help"},
        {"queima", {"casos/nada.txt"}, where::example, 1, stream::err, "queima: error: casos/nada.txt: cannot open: "},
        {"queima", {}, where::no_case, 1, stream::err, "queima: error: casos/caso.txt: cannot open: "},
        {"queima", {}, where::no_pointer, 1, stream::err, "queima: error: empuxo.in: cannot open: "},
        {"queima", {}, where::no_output, 1, stream::err, "queima: error: ./output/Motor exemplo KNSu.txt: "},
        {"queima", {"casos/caso.txt"}, where::no_output, 1, stream::err, "queima: error: ./output/Motor exemplo KNSu.txt: "},
        {"queima", {}, where::example, 0, stream::out, "  ::: INCIANDO CALCULOS :::"},
        {"queima", {"--solver=bracketed", "casos/caso.txt"}, where::example, 0, stream::out, "  ::: INCIANDO CALCULOS :::"},
        // queima-eng
        {"queima-eng", {"--help"}, where::example, 0, stream::out,
         "queima-eng: writes the thrust curve of the results table output/<stem>.txt as"},
        {"queima-eng", {"--version"}, where::example, 0, stream::out, "queima-eng 1"},
        {"queima-eng", {"--forc", table}, where::after_run, 2, stream::err,
         "queima-eng: error: unknown option '--forc'; did you mean --force?"},
        {"queima-eng", {"--solver", "relaxed", table}, where::after_run, 2, stream::err,
         "queima-eng: error: unknown option '--solver'"},
        // Regression: an option queima-eng does not have was answered with an unrelated one.
        {"queima-eng", {"--strict", table}, where::after_run, 2, stream::err,
         "queima-eng: error: unknown option '--strict'; see --help"},
        {"queima-eng", {table, "-o"}, where::after_run, 2, stream::err, "queima-eng: error: --output needs a value; see --help"},
        {"queima-eng", {"--max-points=2", table}, where::after_run, 2, stream::err,
         "queima-eng: error: --max-points: '2' is not a whole number of at least 3"},
        {"queima-eng", {"--force=1", table}, where::after_run, 2, stream::err, "queima-eng: error: --force takes no value"},
        {"queima-eng", {}, where::after_run, 2, stream::err, "queima-eng: error: no results table given; see --help"},
        {"queima-eng", {table}, where::example, 1, stream::err,
         "queima-eng: error: output/Motor exemplo KNSu.txt: cannot open: "},
        {"queima-eng", {"-o", "-", table}, where::after_run, 0, stream::out,
         "; Thrust curve written by queima-eng from the results table output/Motor exemplo KNSu.txt"},
        // queima-sweep
        {"queima-sweep", {"--help"}, where::example, 0, stream::out,
         "queima-sweep: runs variants of the case file CASE, each the case with some values replaced,"},
        {"queima-sweep", {"--version"}, where::example, 0, stream::out, "queima-sweep 1"},
        {"queima-sweep", {"casos/caso.txt", "--vray", "Dt=0.007:0.009:3"}, where::example, 2, stream::err,
         "queima-sweep: error: unknown option '--vray'; did you mean --vary?"},
        {"queima-sweep", {"casos/caso.txt", "--vary"}, where::example, 2, stream::err,
         "queima-sweep: error: --vary needs a value; see --help"},
        {"queima-sweep", {"casos/caso.txt", "--jobs=0"}, where::example, 2, stream::err,
         "queima-sweep: error: --jobs '0': the number of worker threads must be a whole number from 1 to 4096"},
        {"queima-sweep", {"casos/caso.txt", "--solver=fast"}, where::example, 2, stream::err,
         "queima-sweep: error: --solver 'fast': the solver is relaxed or bracketed"},
        {"queima-sweep", {"casos/caso.txt", "--strict=1"}, where::example, 2, stream::err,
         "queima-sweep: error: --strict takes no value"},
        // Regression: "-o" was answered with "did you mean -h?".
        {"queima-sweep", {"-o", "x", "casos/caso.txt"}, where::example, 2, stream::err,
         "queima-sweep: error: unknown option '-o'; see --help"},
        {"queima-sweep", {}, where::example, 2, stream::err, "queima-sweep: error: no case file given"},
        {"queima-sweep", {"casos/nada.txt", "--vary", "Dt=0.007:0.009:3"}, where::example, 1, stream::err,
         "queima-sweep: error: casos/nada.txt: cannot open: "},
        {"queima-sweep", {"casos/caso.txt", "--vary", "Dt=0.007:0.009:3"}, where::no_output, 1, stream::err,
         "queima-sweep: error: ./output/ is not a folder of the working directory, where every output goes: create it"},
        // queima-fit
        {"queima-fit", {"--help"}, where::example, 0, stream::out,
         "queima-fit: compares each case, run in memory as queima runs it, with the static firing of"},
        {"queima-fit", {"--version"}, where::example, 0, stream::out, "queima-fit 1"},
        {"queima-fit", {"--fti", "a", "casos/caso.txt", "f.csv"}, where::example, 2, stream::err,
         "queima-fit: error: unknown option '--fti'; did you mean --fit?"},
        {"queima-fit", {"casos/caso.txt", "f.csv", "--time-unit"}, where::example, 2, stream::err,
         "queima-fit: error: --time-unit needs a value; see --help"},
        {"queima-fit", {"--synthesize", "casos/caso.txt", "--rate=0"}, where::example, 2, stream::err,
         "queima-fit: error: --rate takes a rate in Hz above 0"},
        {"queima-fit", {"--solver", "relaxed", "casos/caso.txt", "f.csv"}, where::example, 2, stream::err,
         "queima-fit: error: unknown option '--solver'"},
        {"queima-fit", {"casos/nada.txt", "f.csv"}, where::example, 1, stream::err,
         "queima-fit: error: casos/nada.txt: cannot open: "},
        {"queima-fit", {"--synthesize", "casos/caso.txt", "--rate", "100", "--noise", "1", "--seed", "1", "--output=s.csv"},
         where::example, 0, stream::out, "queima-fit: synthetic firing of casos/caso.txt written to s.csv"},
        {"queima-fit", {"casos/caso.txt", "s.csv"}, where::firing_no_output, 1, stream::err,
         "queima-fit: error: ./output/ is not a folder of the working directory, where every output goes: create it"},
        // queima-studio
        {"queima-studio", {"--help"}, where::example, 0, stream::out,
         "queima-studio: a motor designed in the browser, simulated again as it is edited (Linux),"},
        {"queima-studio", {"--version"}, where::example, 0, stream::out, "queima-studio 1"},
        {"queima-studio", {"--reprot", "casos/caso.txt"}, where::example, 2, stream::err,
         "queima-studio: error: unknown option '--reprot'; did you mean --report?"},
        {"queima-studio", {"--report"}, where::example, 2, stream::err, "queima-studio: error: --report needs a value; see --help"},
        {"queima-studio", {"--port=0x10"}, where::example, 2, stream::err,
         "queima-studio: error: --port '0x10': the port is a whole number from 1 to 65535"},
        {"queima-studio", {"--strict", "--port", "8080"}, where::example, 2, stream::err,
         "queima-studio: error: --strict, --solver and --condensed go with --report CASE"},
        {"queima-studio", {"--report", "casos/nada.txt"}, where::example, 1, stream::err,
         "queima-studio: error: casos/nada.txt: cannot open: "},
        {"queima-studio", {"--report", "casos/caso.txt"}, where::no_output, 1, stream::err,
         "queima-studio: error: ./output/ is not a folder of the working directory, where every output goes: create it"},
        {"queima-studio", {"--solver=bracketed", "--report", "casos/caso.txt"}, where::example, 0, stream::out,
         "./output/Motor exemplo KNSu.html"},
        // queima-design
        {"queima-design", {"--help"}, where::example, 0, stream::out,
         "queima-design: changes values of the case file CASE until its run reaches the targets;"},
        {"queima-design", {"--version"}, where::example, 0, stream::out, "queima-design 1"},
        {"queima-design", {"casos/caso.txt", "--targt", "p_max_bar=60"}, where::example, 2, stream::err,
         "queima-design: error: unknown option '--targt'; did you mean --target?"},
        {"queima-design", {"casos/caso.txt", "--target", "p_max_bar=60"}, where::example, 2, stream::err,
         "queima-design: error: --target p_max_bar=60 has no --vary after it"},
        {"queima-design", {"--target", "p_max_bar=60", "--vary", "Dt"}, where::example, 2, stream::err,
         "queima-design: error: no case file given; see --help"},
        {"queima-design", {"casos/nada.txt", "--target", "p_max_bar=60", "--vary", "Dt"}, where::example, 1, stream::err,
         "queima-design: error: casos/nada.txt: cannot open: "},
        {"queima-design", {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"}, where::no_output, 1, stream::err,
         "queima-design: error: "},
        {"queima-design", {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"}, where::example, 0, stream::out,
         "Dt = "},
    };
}

// The empty string stands for a stream with no lines, because front() on an empty vector is
// undefined. An empty result then fails the comparison with a row's non-empty prefix, instead of
// crashing the test.
std::string first_line(const std::string& text) {
    const std::vector<std::string> l = lines_of(text);
    return l.empty() ? std::string() : l.front();
}

}  // namespace

// Runs each row of a built program in four steps: create the directory, do the earlier runs the
// row relies on, remove what the row wants missing, then run the program itself. The earlier runs
// need the case and output/ in place, so removal has to come after them.
TEST(CommandLine, EveryProgramAndSituation) {
    for (const row& r : rows()) {
        // The rebuilt command line labels each failure, since the rows all report from the same
        // source lines. Arguments are joined without quotes, so the label is for reading and not
        // for pasting into a shell.
        std::string shown = r.program;
        for (const std::string& a : r.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const std::string exe = exe_of(r.program);
        // Skips this row alone; rows of the other programs still run.
        if (exe.empty()) continue;
        // A new directory for each row: the run writes files and the lines below delete some, and
        // neither may reach the next row.
        workdir w(example_case_text());
        if (r.at == where::after_run) {
            // An ASSERT, because without the results table the row would test another situation.
            // It ends the whole test, not just this row, whereas the EXPECTs below let the
            // remaining rows go on.
            ASSERT_EQ(run_queima(w.path).status, 0);
        }
        if (r.at == where::firing_no_output) {
            // Makes the firing with queima-fit itself, so no data file has to be kept with the
            // tests. s.csv goes to the top of the working directory, not into output/, and so
            // survives the removal that follows.
            ASSERT_EQ(run_program(exe, w.path, {"--synthesize", "casos/caso.txt", "--rate", "100", "--noise", "1", "--seed",
                                                "1", "-o", "s.csv"})
                          .status,
                      0);
        }
        // Has to stay below the preparing runs: removed earlier, output/ would be missing for them
        // too, and they could fail before the row's own command was tried.
        if (r.at == where::no_output || r.at == where::firing_no_output) fs::remove_all(w.path / "output");
        // empuxo.in stays and now names a file that is gone, so the expected error is about
        // casos/caso.txt.
        if (r.at == where::no_case) fs::remove(w.path / "casos" / "caso.txt");
        // The case itself stays, so the expected error is about empuxo.in and not about the case.
        if (r.at == where::no_pointer) fs::remove(w.path / "empuxo.in");
        const run_result got = run_program(exe, w.path, r.args);
        // Prints standard error on a mismatch, which is where the programs put the reason for a
        // failure.
        EXPECT_EQ(got.status, r.status) << got.err;
        const std::string line = first_line(r.first_in == stream::out ? got.out : got.err);
        // rfind with position 0 tries the start of the line and nowhere else, so 0 means "starts
        // with" and any mismatch gives npos. A text found later in the line does not count.
        EXPECT_EQ(line.rfind(r.first_line, 0), 0u) << line;
        // A refused command line writes nothing but its one line.
        if (r.status == 2) {
            // Keeps the message out of standard output, where a caller may be reading results.
            EXPECT_EQ(got.out, "");
            // Exactly one line: a usage text printed after the error would fail here, even though
            // the first line matched.
            EXPECT_EQ(lines_of(got.err).size(), 1u) << got.err;
        }
    }
}

// Every --help ends with the exit statuses.
TEST(CommandLine, HelpListsTheExitStatuses) {
    // The names are listed by hand here and again in the page test below; a new program has to be
    // added to both lists as well as to exe_of().
    for (const char* program : {"queima", "queima-eng", "queima-sweep", "queima-fit", "queima-studio", "queima-design"}) {
        SCOPED_TRACE(program);
        if (exe_of(program).empty()) continue;
        // Built without a case text, unlike the directories above: --help has to work where there
        // is no case to run.
        workdir w;
        const run_result r = run_program(exe_of(program), w.path, {"--help"});
        EXPECT_EQ(r.status, 0);
        // Status 0 must come on the line right after the heading, with two spaces on either side
        // of the number.
        EXPECT_NE(r.out.find("Exit status:\n  0  "), std::string::npos) << r.out;
        // The leading line break ties the 2 to the start of a line, so a 2 inside a sentence does
        // not match.
        EXPECT_NE(r.out.find("\n  2  "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  the command line is wrong"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// The options of a --help text: the names at the start of its option lines
// ("  -o,--output PATH   ..." gives -o and --output).
std::vector<std::string> help_options(const std::string& help) {
    // Filled in the order of the help text, with a short name ahead of its long one when the line
    // lists them so. Names keep their dashes, as names_option() searches for them in that form.
    std::vector<std::string> out;
    for (const std::string& line : lines_of(help)) {
        // Exactly two spaces and then a dash. A continuation line indented further has a space in
        // the third column and is passed over, even if its text mentions an option.
        if (line.rfind("  -", 0) != 0) continue;
        // Takes the text from column 2 up to the next space. In "  -o,--output PATH" that space is
        // at index 13, so 13 - 2 = 11 characters are kept: "-o,--output". With no further space
        // the count becomes huge and substr stops at the end of the line.
        const std::string names = line.substr(2, line.find(' ', 2) - 2);
        // Splits at the commas; b is the start of the current name and moves in the body. For
        // "-o,--output" it goes 0, 3, 12, and 12 is past the 11 characters, which ends the loop.
        for (std::size_t b = 0; b < names.size();) {
            // find gives npos after the last comma; min turns that into the end of the text, so
            // the last name is taken like the others and b + 1 cannot wrap round to 0.
            const std::size_t e = std::min(names.find(',', b), names.size());
            out.push_back(names.substr(b, e - b));
            b = e + 1;
        }
    }
    return out;
}

// Whether `page` names `option` as a word of its own (`-h` is not in `--help`).
bool names_option(const std::string& page, const std::string& option) {
    // Goes through every occurrence, since the first may lie inside a longer name while a later
    // one stands alone. Moving on by one character keeps overlapping matches in the search.
    for (std::size_t at = page.find(option); at != std::string::npos; at = page.find(option, at + 1)) {
        // Only a dash in front disqualifies a match, so a backquote, bracket, comma or space
        // before the option is fine.
        const bool starts = at == 0 || page[at - 1] != '-';
        // A space stands in for the character after the end of the page, so an option that closes
        // the text still counts as ended.
        const char next = at + option.size() < page.size() ? page[at + option.size()] : ' ';
        // `--solver=fast` names --solver, while `--fit-all` does not name --fit. The cast is
        // needed because isalnum is undefined for negative values, which bytes of accented letters
        // can have where char is signed.
        const bool ends = !(std::isalnum(static_cast<unsigned char>(next)) || next == '-' || next == '_');
        if (starts && ends) return true;
    }
    return false;
}

// Each option of each program's --help is described in its page docs/PROGRAM.md.
TEST(CommandLine, EveryOptionOfTheHelpIsInItsPage) {
    for (const char* program : {"queima", "queima-eng", "queima-sweep", "queima-fit", "queima-studio", "queima-design"}) {
        SCOPED_TRACE(program);
        if (exe_of(program).empty()) continue;
        workdir w;
        const run_result r = run_program(exe_of(program), w.path, {"--help"});
        ASSERT_EQ(r.status, 0);
        const std::vector<std::string> options = help_options(r.out);
        // Guards the loop at the end: if the layout of the help changed and help_options() found
        // nothing, that loop would check nothing and the test would pass.
        EXPECT_GE(options.size(), 5u) << r.out;
        // Read from the source tree, not from the working directory, so the page checked is the
        // one kept beside the code.
        const std::string page = read_text(fs::path(QUEIMA_SOURCE_DIR) / "docs" / (std::string(program) + ".md"));
        // Stops before the loop, which would otherwise report every option as missing when the
        // real trouble is the page.
        ASSERT_FALSE(page.empty());
        for (const std::string& o : options) EXPECT_TRUE(names_option(page, o)) << o << " is not in docs/" << program << ".md";
    }
}

// Worked values of the Levenshtein distance.
TEST(CommandLine, EditDistance) {
    // k to s, e to i, and a g added: three edits.
    EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
    // From an empty text the distance is the length of the other, one insertion for each letter.
    EXPECT_EQ(edit_distance("", "abc"), 3u);
    // Drop the f and add an n: two edits, where comparing letter by letter in place would count
    // four.
    EXPECT_EQ(edit_distance("flaw", "lawn"), 2u);
    EXPECT_EQ(edit_distance("--strict", "--strict"), 0u);
}

// Typing errors that must still find their option, and one word that must find none. The test
// looks names up and never parses a command line, so the variables bound to the options carry no
// meaning and one string can serve several.
TEST(CommandLine, NearestOptionIsWithinHalfItsLength) {
    CLI::App app;
    bool b = false;
    std::string s;
    setup_command_line(app, "t", "t");
    app.add_flag("--strict", b);
    app.add_option("--solver", s);
    // An option with two names; the suggestion expected below is the long one, which resembles
    // what was typed.
    app.add_option("-o,--output", s);
    EXPECT_EQ(nearest_option(app, "--stric"), "--strict");
    // The value after = must not count towards the distance: "=relaxed" alone would add eight
    // edits to a name that is one swap away.
    EXPECT_EQ(nearest_option(app, "--sovler=relaxed"), "--solver");
    EXPECT_EQ(nearest_option(app, "--outptu"), "--output");
    // The empty string means no suggestion; the programs then end the message with "see --help",
    // as the rows above expect.
    EXPECT_EQ(nearest_option(app, "--frobnicate"), "");
}

// Regression: the search took any name within half the length of what was
// typed, dashes counted, so that queima-eng answered "--strict" with "did
// you mean --format?", "--solver" with "--force", queima-sweep "-o" with
// "-h" and "--bogus" with "--jobs". A suggestion is now a near name or a
// longer name that begins with what was typed; a swap of two letters is one edit.
TEST(CommandLine, NearestOptionIsNoUnrelatedName) {
    CLI::App app;
    bool b = false;
    std::string s;
    setup_command_line(app, "t", "t");
    app.add_flag("--force", b);
    app.add_option("--format", s);
    app.add_option("--fit", s);
    app.add_option("--jobs", s);
    app.add_option("--vary", s);
    app.add_option("--solver", s);
    // --strict is deliberately not registered here. From "strict" to "format" only r and t stay in
    // place, so four of the six letters change.
    EXPECT_EQ(nearest_option(app, "--strict"), "");
    EXPECT_EQ(nearest_option(app, "--strict=1"), "");
    // "bogus" becomes "jobs" in three edits: b to j, g to b, and the u dropped. For a word of five
    // letters that is too far.
    EXPECT_EQ(nearest_option(app, "--bogus"), "");
    // A one-letter name is a single edit away from any other one-letter name, yet has no letter in
    // common with it, so a small distance alone must not be enough.
    EXPECT_EQ(nearest_option(app, "-o"), "");
    EXPECT_EQ(nearest_option(app, "-x"), "");
    EXPECT_EQ(nearest_option(app, "--noise"), "");
    // Near names still found: one letter off, two swapped, the beginning of a name.
    EXPECT_EQ(nearest_option(app, "--forc"), "--force");
    // A swap counted as two edits would change two of only three letters; counted as one, it stays
    // near.
    EXPECT_EQ(nearest_option(app, "--fti"), "--fit");
    EXPECT_EQ(nearest_option(app, "--vray"), "--vary");
    // Two letters are missing, but "solv" begins the longer name, which is enough by itself.
    EXPECT_EQ(nearest_option(app, "--solv"), "--solver");
    // A missing dash must not hide the option: the letters match in full.
    EXPECT_EQ(nearest_option(app, "-solver"), "--solver");
    // The v and the l change places. Counted as two replacements this would be 2, so the value
    // fixes that a swap of neighbours is one edit.
    EXPECT_EQ(edit_distance("--sovler", "--solver"), 1u);
    EXPECT_EQ(edit_distance("ab", "ba"), 1u);
}

// `queima CASE_FILE` runs that case: the same outputs as the same case
// named by empuxo.in, whatever empuxo.in names.
TEST(CommandLine, QueimaRunsTheCaseFileGiven) {
    workdir by_pointer(example_case_text());
    ASSERT_EQ(run_queima(by_pointer.path).status, 0);
    workdir by_path(example_case_text());
    // After the rename empuxo.in names a file that no longer exists, so the run below can succeed
    // only by using its argument.
    fs::rename(by_path.path / "casos" / "caso.txt", by_path.path / "casos" / "outro.txt");
    const run_result r = run_program(QUEIMA_EXE, by_path.path, {"casos/outro.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The output names are the same although the case file's name differs: they do not follow the
    // name of the case file.
    for (const char* f : {"Motor exemplo KNSu.txt", "Motor exemplo KNSu_resultados.txt", "Motor exemplo KNSu_projeto.txt"})
        EXPECT_EQ(read_text(by_path.path / "output" / f), read_text(by_pointer.path / "output" / f)) << f;
    // Runs the first directory a second time, to get its standard output. This comes after the
    // files are compared, because the run writes them again. It also requires that the output not
    // show which case file was read.
    EXPECT_EQ(r.out, run_queima(by_pointer.path).out);
}

// --solver and --condensed put their setting over the case's: the same
// outputs as the case holding the setting.
TEST(CommandLine, QueimaSettingsOverTheCase) {
    // The reference: both settings written in the case, none on the command line.
    workdir in_case(example_case_text() + "+solver bracketed\n+condensed flowing\n");
    ASSERT_EQ(run_queima(in_case.path).status, 0);
    // The case asks for the opposite solver and does not mention +condensed, whose default is
    // inert. An option that was ignored would therefore leave this run with different settings
    // from the reference.
    workdir on_line(example_case_text() + "+solver relaxed\n");
    // One option is given as --name=value and the other as two arguments, so both forms are tried
    // in the same run.
    const run_result r = run_program(QUEIMA_EXE, on_line.path, {"--condensed=flowing", "--solver", "bracketed"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"Motor exemplo KNSu.txt", "Motor exemplo KNSu_projeto.txt"})
        EXPECT_EQ(read_text(on_line.path / "output" / f), read_text(in_case.path / "output" / f)) << f;
}

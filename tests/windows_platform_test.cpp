// The Windows side of the platform edge, run under Windows (or wine): the
// plotter started with CreateProcessW, the launcher gnuplot\gnuplot.exe with
// a stand-in gnuplot, the titles Windows refuses, CR LF output files, file
// names from ISO-8859-1 titles, the deletion of the frames, queima-eng's
// replacing rename.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "input/case_reader.h"
#include "launcher/launcher.h"
#include "platform/platform.h"
#include "report/output_file.h"
#include "support/test_support.h"

namespace {

const std::string launcher_exe = QUEIMA_LAUNCHER_EXE;
const std::string stand_in_exe = QUEIMA_STAND_IN_EXE;
const std::string eng_exe = QUEIMA_ENG_EXE;

void copy_exe(const std::string& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::wstring widened(const std::string& latin1) {
    std::wstring w;
    for (const char ch : latin1) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    return w;
}

std::vector<fs::path> files_in(const fs::path& dir, const std::wstring& ending) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::wstring name = e.path().filename().wstring();
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            out.push_back(e.path().filename());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The stand-in's records of its calls, in order.
struct plot_call {
    std::string args, input, files;
};

std::vector<plot_call> calls_in(const fs::path& dir) {
    std::vector<plot_call> out;
    for (int n = 1; fs::exists(dir / ("call-" + std::to_string(n) + "-args.txt")); ++n) {
        const std::string base = "call-" + std::to_string(n);
        out.push_back({read_bytes(dir / (base + "-args.txt")), read_bytes(dir / (base + "-stdin.txt")),
                       read_bytes(dir / (base + "-files.txt"))});
    }
    return out;
}

// Latin-1 title with blanks and accents: "Motor ação 4".
const std::string accented_title = "Motor a\xE7\xE3o 4";

}  // namespace

TEST(QuoteArgument, CommandLineToArgvWReadsEachArgumentBack) {
    const std::vector<std::string> args = {
        "plain", "", "a b", "tab\there", "say \"hi\"", "C:\\dir name\\", "C:\\dir\\", "a\\\"b c", "a\\\\\"", "\\\\",
        "./output/Joe's  motor; & del x %PATH% ^ | < > *_F.gnu", "\"", " "};
    for (const auto& a : args) {
        const std::wstring cmd = L"prog " + widened(quote_argument(a));
        int n = 0;
        LPWSTR* v = CommandLineToArgvW(cmd.c_str(), &n);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(n, 2) << a;
        if (n == 2) {
            EXPECT_EQ(std::wstring(v[1]), widened(a)) << a;
        }
        LocalFree(v);
    }
}

TEST(TitleRefusal, NamesWindowsCannotGiveAFile) {
    const struct {
        std::string stem, reason;   // empty reason: accepted
    } rows[] = {
        {"Motor exemplo KNSu", ""},
        {accented_title, ""},
        {"a;b 'c' $(x) 100% & ^ # ~", ""},
        {".x", ""},
        {"COM0", ""}, {"COM10", ""}, {"LPT", ""}, {"CONSOLE", ""}, {"NULL", ""}, {"xNUL", ""}, {"AUX_1", ""},
        {"a\\b", "the title must not contain '\\' on Windows"},
        {"a:b", "the title must not contain ':' on Windows"},
        {"a*b", "the title must not contain '*' on Windows"},
        {"a?b", "the title must not contain '?' on Windows"},
        {"a\"b", "the title must not contain '\"' on Windows"},
        {"a<b", "the title must not contain '<' on Windows"},
        {"a>b", "the title must not contain '>' on Windows"},
        {"a|b", "the title must not contain '|' on Windows"},
        {"tab\there", "the title must not contain a control character on Windows"},
        {"bell\x07", "the title must not contain a control character on Windows"},
        {"x\x1F", "the title must not contain a control character on Windows"},
        {"fim.", ""},
        {"v1. ", ""},
        {"CON", "the title must not be the device name 'CON' on Windows"},
        {"prn", "the title must not be the device name 'prn' on Windows"},
        {"Aux.txt", "the title must not be the device name 'Aux' on Windows"},
        {"NUL.tar.gz", "the title must not be the device name 'NUL' on Windows"},
        {"COM1", "the title must not be the device name 'COM1' on Windows"},
        {"com9.x", "the title must not be the device name 'com9' on Windows"},
        {"LPT5", "the title must not be the device name 'LPT5' on Windows"},
        {"lpt1 .x", "the title must not be the device name 'lpt1' on Windows"},
    };
    for (const auto& r : rows) EXPECT_EQ(title_refusal(r.stem), r.reason) << r.stem;
}

TEST(RunCommand, ScriptPathArrivesAsOneArgumentUninterpreted) {
    temp_dir t;
    copy_exe(stand_in_exe, t.path / "gnuplot" / "gnuplot.exe");
    in_dir here(t.path);
    const std::vector<std::string> paths = {"./output/m_F.gnu",
                                            "./output/Joe's  motor; & del pwned %PATH% ^ \"q\" *_F.gnu",
                                            "C:\\dir name\\", "a\\\"b"};
    for (std::size_t k = 0; k < paths.size(); ++k) {
        EXPECT_EQ(run_command(paths[k]), 0) << paths[k];
        EXPECT_EQ(read_bytes("call-" + std::to_string(k + 1) + "-args.txt"), "[" + paths[k] + "]\n");
    }
}

TEST(RunCommand, ReturnsThePlottersExitCode) {
    temp_dir t;
    copy_exe(stand_in_exe, t.path / "gnuplot" / "gnuplot.exe");
    in_dir here(t.path);
    for (const int status : {0, 1, 7, 255, 1000}) {
        write_text("stand-in-status.txt", std::to_string(status) + "\n");
        EXPECT_EQ(run_command("s.gnu"), status);
    }
}

TEST(RunCommand, MissingLauncherReturnsMinus1AndSaysSoOnce) {
    temp_dir t;
    in_dir here(t.path);
    testing::internal::CaptureStderr();
    const int rc = run_command("./output/m_F.gnu");
    const std::string err = without_cr_lf(testing::internal::GetCapturedStderr());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ".\\gnuplot\\gnuplot.exe: not found; charts are not drawn\n");
}

TEST(DeleteTempTextFiles, RemovesOnlyTextFilesDirectlyInTemp) {
    temp_dir t;
    const fs::path temp = t.path / "temp";
    write_text(temp / "00001.txt", "0 0\n");
    write_text(temp / "grao.txt", "0 0\n");
    write_text(temp / "x.dat", "keep\n");
    write_text(temp / "notes.txt.bak", "keep\n");
    write_text(temp / "NOTAS.TXT", "0 0\n");   // Windows names match in any case, as "del *.txt" does
    write_text(temp / "d.txt" / "inner.txt", "keep\n");   // a directory named d.txt
    in_dir here(t.path);
    delete_temp_text_files();
    EXPECT_FALSE(fs::exists(temp / "00001.txt"));
    EXPECT_FALSE(fs::exists(temp / "grao.txt"));
    EXPECT_FALSE(fs::exists(temp / "NOTAS.TXT"));
    EXPECT_TRUE(fs::exists(temp / "x.dat"));
    EXPECT_TRUE(fs::exists(temp / "notes.txt.bak"));
    EXPECT_TRUE(fs::exists(temp / "d.txt" / "inner.txt"));
}

TEST(OutputFile, LinesEndInCrLfAndTheLatin1NameIsTheSameCharacters) {
    temp_dir t;
    in_dir here(t.path);
    const std::string name = "a\xE7\xE3o \xC9.txt";   // "ação É.txt"
    ASSERT_TRUE(write_file(name, "a\nb\n\nc").ok);
    const fs::path wide = fs::path(L"a\u00E7\u00E3o \u00C9.txt");
    ASSERT_TRUE(fs::exists(wide));
    EXPECT_EQ(read_bytes(wide), "a\r\nb\r\n\r\nc");

    output_stream s;
    ASSERT_TRUE(stream_open(s, "tabela.txt"));
    s.buf = "x\ny\n";
    ASSERT_TRUE(stream_close(s));
    EXPECT_EQ(read_bytes("tabela.txt"), "x\r\ny\r\n");
}

// The whole path of the charts: queima writes each script and starts the
// launcher, which finds the stand-in through gnuplot-caminho.txt and hands it
// the script, fixed, on standard input.
TEST(Launcher, EachChartReachesThePlotterWholeWithTheFix) {
    workdir w(example_with({{1, "'" + accented_title + "'"}, {6, "4"}, {7, "50"}, {8, "0.5"}, {5, "0.05"}}));
    copy_exe(launcher_exe, w.path / "gnuplot" / "gnuplot.exe");
    copy_exe(stand_in_exe, w.path / "plotter dir" / "gnuplot.exe");
    write_text(w.path / "gnuplot" / "gnuplot-caminho.txt",
               "# where gnuplot is\r\n\"" + (w.path / "plotter dir" / "gnuplot.exe").string() + "\"\r\n");
    const run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("gnuplot"), std::string::npos) << r.err;   // the launcher said nothing

    const std::vector<plot_call> calls = calls_in(w.path);
    const std::vector<fs::path> scripts = files_in(w.path / "output", L".gnu");
    ASSERT_EQ(scripts.size(), 8u);   // seven charts and the animation
    ASSERT_EQ(calls.size(), scripts.size());
    std::vector<std::string> expected, got;
    for (const auto& s : scripts) expected.push_back(adapted_script(read_bytes(w.path / "output" / s)));
    for (const auto& c : calls) {
        EXPECT_EQ(c.args, "[-e]\n[set encoding iso_8859_1]\n[-]\n");
        got.push_back(c.input);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // The fix was applied where the scripts have the line.
    std::size_t fixed = 0;
    for (const auto& c : calls) {
        EXPECT_EQ(c.input.find("\n set time\r\n"), std::string::npos);
        if (c.input.find("\n set timestamp\r\n") != std::string::npos) ++fixed;
    }
    EXPECT_EQ(fixed, 7u);

    // gnuplot opens the files its scripts name in the encoding the launcher
    // sets, ISO-8859-1, which is how the program named them: the accented
    // names are found whatever the ANSI code page.
    std::size_t named = 0;
    for (const auto& c : calls) {
        for (const auto& line : lines_of(c.files)) {
            EXPECT_EQ(line.rfind("found ", 0), 0u) << line;
            ++named;
        }
    }
    EXPECT_GE(named, 8u);
    EXPECT_NE(calls[0].files.find("found ./output/" + accented_title + ".txt"), std::string::npos) << calls[0].files;
}

TEST(Launcher, FindsGnuplotOnPathWithoutASettingAndSaysWhenNoneIsFound) {
    temp_dir t;
    copy_exe(launcher_exe, t.path / "gnuplot" / "gnuplot.exe");
    copy_exe(stand_in_exe, t.path / "bin" / "gnuplot.exe");
    write_text(t.path / "s.gnu", "plot x\n set time\n");
    const std::string launcher = (t.path / "gnuplot" / "gnuplot.exe").string();

    // PATH names the launcher's own folder first: it must not start itself.
    const std::string old_path = environment_value("PATH");
    const std::string path = (t.path / "gnuplot").string() + ";" + (t.path / "bin").string() + ";" + old_path;
    SetEnvironmentVariableA("PATH", path.c_str());
    const run_result r = run_program(launcher, t.path, {"s.gnu"});
    SetEnvironmentVariableA("PATH", old_path.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(calls_in(t.path).size(), 1u);
    EXPECT_EQ(calls_in(t.path)[0].input, "plot x\n set timestamp\n");

    // A setting that names a folder without gnuplot.exe.
    write_text(t.path / "gnuplot" / "gnuplot-caminho.txt", "C:\\nowhere\\gnuplot\r\n");
    const run_result none = run_program(launcher, t.path, {"s.gnu"});
    EXPECT_EQ(none.status, 127);
    EXPECT_NE(none.err.find("names 'C:\\nowhere\\gnuplot', where there is no gnuplot.exe"), std::string::npos)
        << none.err;

    const run_result usage = run_program(launcher, t.path, {});
    EXPECT_EQ(usage.status, 2);
    const run_result unreadable = run_program(launcher, t.path, {"missing.gnu"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "missing.gnu: cannot read the gnuplot script\n");
}

TEST(WholeRun, TitlesWindowsRefusesStopBeforeAnyOutput) {
    const struct {
        std::string title, error;
    } rows[] = {
        {"'a:b'", "the title must not contain ':' on Windows"},
        {"'CON'", "the title must not be the device name 'CON' on Windows"},
    };
    for (const auto& k : rows) {
        workdir w(example_with({{1, k.title}}));
        const run_result r = run_queima(w.path);
        EXPECT_EQ(r.status, 1) << k.title;
        EXPECT_EQ(r.err, "queima: error: casos/caso.txt: line 1: " + k.error + "\n") << k.title;
        EXPECT_TRUE(fs::is_empty(w.path / "output")) << k.title;
    }
}

// A bare path is cut at its slash; the folder that is left is looked for by
// its ISO-8859-1 name, as the files are, whatever the C runtime's locale (in
// code page 1252 the byte 0x80 would be the euro sign), and the error asks
// for the apostrophes.
TEST(CaseInput, UnquotedPathCutAtAnAccentedFolderAsksForQuotes) {
    workdir w(example_case_text());
    write_text(w.path / fs::path(L"\u0080a\u00E7\u00E3o") / "caso.txt", example_case_text());
    write_text(w.path / "empuxo.in", "\x80" "a\xE7\xE3o/caso.txt\n");
    in_dir here(w.path);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", ".1252"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        case_input c;
        const read_result r = read_case(c);
        std::setlocale(LC_ALL, before.c_str());
        EXPECT_FALSE(r.ok) << locale;
        EXPECT_EQ(r.error.rfind("\x80" "a\xE7\xE3o: ", 0), 0u) << locale << ": " << r.error;
        EXPECT_NE(r.error.find("between apostrophes"), std::string::npos) << locale << ": " << r.error;
    }
}

TEST(Eng, ReplacesAnExistingCurveAndWritesCrLf) {
    workdir w(example_with({{1, "'" + accented_title + "'"}, {17, "200"}}));
    // The run is cut at 200 steps to stay short, so its health says
    // max_passos (exit status 3): --force exports it all the same.
    ASSERT_EQ(run_queima(w.path).status, 3);
    const std::string table = "output/" + accented_title + ".txt";
    const fs::path eng = w.path / fs::path(L"output/Motor a\u00E7\u00E3o 4.eng");
    for (int pass = 0; pass < 2; ++pass) {
        const run_result r = run_program(eng_exe, w.path, {"--force", table});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(eng));
    }
    const std::string bytes = read_bytes(eng);
    EXPECT_NE(bytes.find("queima\r\n"), std::string::npos);
    EXPECT_EQ(without_cr_lf(bytes).find('\r'), std::string::npos);
    // No temporary file is left beside it.
    EXPECT_EQ(files_in(w.path / "output", L".eng").size(), 1u);
    for (const auto& e : fs::directory_iterator(w.path / "output"))
        EXPECT_EQ(e.path().filename().wstring().find(L".eng."), std::wstring::npos);
}

// The console shows the ISO-8859-1 texts in code page 1252 while a run lasts;
// a run started from this console leaves its code page as it was.
TEST(Console, CodePage1252ForTheRunRestoredAfter) {
    const UINT before = GetConsoleOutputCP();
    if (before == 0) GTEST_SKIP() << "no console";
    workdir w(example_with({{17, "50"}}));
    ASSERT_EQ(run_queima(w.path).status, 0);
    EXPECT_EQ(GetConsoleOutputCP(), before);
    console_begin();
    EXPECT_EQ(GetConsoleOutputCP(), 1252u);
    SetConsoleOutputCP(before);
}

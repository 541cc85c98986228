// The hostile inputs, as a table beside the fuzz targets: each row a file a
// user (or an adversary) hands to a program, and what the program must do
// with it: refuse it with this exit status and this message, or survive it
// with nothing lost. Every run is bounded in time (timeout 20 s): a FIFO
// that used to hold the run open shows as status 124.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// How the row's file is made.
enum class made { link_outside, link_inside, fifo, device, folder, text };

// Which input of which program it is.
enum class input { case_file, table, propellant, firing };

struct attack {
    const char* name;
    input where;
    made how;
    const char* text;      // made::text: the firing's thrust at one sample of the burn
    bool keep_outliers;
    int status;
    const char* says;      // a part of standard error ("" for a clean run)
};

const attack attacks[] = {
    // Files at the door: what is not a regular file is refused before it is opened.
    {"case: a link out of the folder", input::case_file, made::link_outside, "", false, 1,
     "casos/caso.txt: refused: a link to a file outside the working folder"},
    {"case: a link inside the folder", input::case_file, made::link_inside, "", false, 0, ""},
    {"case: a FIFO", input::case_file, made::fifo, "", false, 1, "casos/caso.txt: refused: a FIFO, not a regular file"},
    {"case: a device", input::case_file, made::device, "", false, 1, "/dev/zero: refused: a device, not a regular file"},
    {"case: a folder", input::case_file, made::folder, "", false, 1, "casos/pasta: refused: a folder, not a regular file"},
    {"burn-rate table: a link out of the folder", input::table, made::link_outside, "", false, 1,
     "tabela_pq.txt: refused: a link to a file outside the working folder"},
    {"burn-rate table: a FIFO", input::table, made::fifo, "", false, 1, "tabela_pq.txt: refused: a FIFO, not a regular file"},
    {"propellant file: a link out of the folder", input::propellant, made::link_outside, "", false, 1,
     "propellants/P.txt: refused: a link to a file outside the working folder"},
    {"propellant file: a FIFO", input::propellant, made::fifo, "", false, 1,
     "propellants/P.txt: refused: a FIFO, not a regular file"},
    {"propellant file: a link inside the folder", input::propellant, made::link_inside, "", false, 0, ""},
    {"firing: a link out of the folder", input::firing, made::link_outside, "", false, 1,
     "ensaio.csv: refused: a link to a file outside the working folder"},
    {"firing: a FIFO", input::firing, made::fifo, "", false, 1, "ensaio.csv: refused: a FIFO, not a regular file"},
    {"firing: a folder", input::firing, made::folder, "", false, 1, "ensaio.csv: refused: a folder, not a regular file"},
    // Firing samples that are not plausible: the first one is named by its line and value.
    {"firing: nan", input::firing, made::text, "nan", false, 1, "ensaio.csv: line 706: 'nan' is not a number (thrust, column 2)"},
    {"firing: inf", input::firing, made::text, "inf", false, 1, "ensaio.csv: line 706: 'inf' is not a number (thrust, column 2)"},
    {"firing: +1e308", input::firing, made::text, "1e308", false, 1,
     "ensaio.csv: line 706: an outlier: thrust '1e308' is beyond 1e7 N; --keep-outliers takes the firing as it is"},
    {"firing: -1e308", input::firing, made::text, "-1e308", false, 1,
     "ensaio.csv: line 706: an outlier: thrust '-1e308' is beyond 1e7 N"},
    {"firing: 2^31 of a logger's overflow", input::firing, made::text, "2147483648", false, 1,
     "ensaio.csv: line 706: an outlier: thrust '2147483648' is beyond 1e7 N"},
    {"firing: a single spike", input::firing, made::text, "2500", false, 1,
     "ensaio.csv: line 706: an outlier: thrust '2500' jumps by more than 100 times the median step of the thrust"},
    {"firing: the spike kept on request", input::firing, made::text, "2500", true, 0, ""},
};

// The example case with the burn-rate table or a propellant file when the row needs it.
std::string case_for(const attack& a) {
    std::string text = example_case_text();
    if (a.where == input::table) text = with_line(text, 24, "1");
    if (a.where == input::propellant) text += "+propellant propellants/P.txt\n";
    return text;
}

// Puts the row's hostile file at `at` in the working directory `w`; `good`
// holds what a regular file there would hold, `outside` is a folder beside w.
void make_file(const attack& a, const fs::path& w, const fs::path& at, const std::string& good, const fs::path& outside) {
    switch (a.how) {
    case made::link_outside:
        write_text(outside / "secret.txt", "secret-first-token " + good);
        fs::create_symlink(outside / "secret.txt", at);
        break;
    case made::link_inside:
        write_text(w / "modelos" / at.filename(), good);
        fs::create_symlink(fs::relative(w / "modelos" / at.filename(), at.parent_path()), at);
        break;
    case made::fifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
    case made::device: break;   // /dev/zero, named by empuxo.in
    case made::folder: fs::create_directories(at); break;
    case made::text: write_text(at, good); break;
    }
}

// The synthetic firing of the example (1 kHz, 1 % noise): line 706 lies in the burn.
std::string synthetic_firing() {
    workdir w(example_case_text());
    const run_result r = run_program(QUEIMA_FIT_EXE, w.path, {"--synthesize", "casos/caso.txt", "--rate", "1000", "--noise", "1",
                                                              "--seed", "1", "-o", "ensaio.csv"});
    if (r.status != 0) throw std::runtime_error("--synthesize failed: " + r.err);
    return read_bytes(w.path / "ensaio.csv");
}

// The firing with the thrust of line `no` replaced by `value`.
std::string with_thrust(const std::string& firing, std::size_t no, const std::string& value) {
    std::vector<std::string> lines = lines_of(firing);
    std::string& l = lines.at(no - 1);
    const std::size_t a = l.find(';'), b = l.find(';', a + 1);
    l = l.substr(0, a + 1) + value + l.substr(b);
    std::string out;
    for (const std::string& x : lines) out += x + "\n";
    return out;
}

}  // namespace

TEST(Attacks, HostileInputFilesAreRefusedOrSurvived) {
    const std::string firing = synthetic_firing();
    const std::string propellant = read_bytes(fs::path(QUEIMA_SOURCE_DIR) / "propellants" / "KNSB_65_35.txt");
    const std::string table = "p n a\n1.0E6 0.32 1.0E-4\n";
    for (const attack& a : attacks) {
        SCOPED_TRACE(a.name);
        temp_dir root;
        const fs::path w = root.path / "w", outside = root.path / "fora";
        fs::create_directories(w / "output");
        fs::create_directories(w / "temp");
        fs::create_directories(outside);
        write_text(w / "empuxo.in", "'casos/caso.txt'\n");
        write_text(w / "casos" / "caso.txt", case_for(a));
        if (a.where == input::table && a.how != made::fifo && a.how != made::link_outside) write_text(w / "tabela_pq.txt", table);
        if (a.where == input::propellant) fs::create_directories(w / "propellants");
        std::vector<std::string> args = {"20", QUEIMA_EXE};
        switch (a.where) {
        case input::case_file:
            if (a.how == made::device) write_text(w / "empuxo.in", "'/dev/zero'\n");
            else if (a.how == made::folder) {
                write_text(w / "empuxo.in", "'casos/pasta'\n");
                make_file(a, w, w / "casos" / "pasta", "", outside);
            } else {
                fs::remove(w / "casos" / "caso.txt");
                make_file(a, w, w / "casos" / "caso.txt", case_for(a), outside);
            }
            break;
        case input::table: make_file(a, w, w / "tabela_pq.txt", table, outside); break;
        case input::propellant: make_file(a, w, w / "propellants" / "P.txt", propellant, outside); break;
        case input::firing:
            make_file(a, w, w / "ensaio.csv", a.how == made::text ? with_thrust(firing, 706, a.text) : firing, outside);
            args = {"20", QUEIMA_FIT_EXE, "--no-charts", "casos/caso.txt", "ensaio.csv"};
            if (a.keep_outliers) args.insert(args.begin() + 2, "--keep-outliers");
            break;
        }
        const run_result r = run_program("/usr/bin/timeout", w, args);
        EXPECT_EQ(r.status, a.status) << r.err;
        if (*a.says != '\0') {
            EXPECT_NE(r.err.find(a.says), std::string::npos) << r.err;
        }
        // Nothing of a refused file reaches a message.
        EXPECT_EQ(r.err.find("secret-first-token"), std::string::npos) << r.err;
        if (a.status != 0) {
            EXPECT_FALSE(fs::exists(w / "output" / "Motor exemplo KNSu_ajustado.txt"));
        }
    }
}

// queima-eng, run as a child process: the RASP .eng file it writes from a
// results table and the summary report beside it, checked against the rules
// that flight simulators' loaders enforce; its options, thinning and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/console.h"
#include "support/test_support.h"

namespace {

#ifdef QUEIMA_ENG_EXE
const std::string eng_exe = QUEIMA_ENG_EXE;
#else
// Built next to queima.
const std::string eng_exe = (fs::path(QUEIMA_EXE).parent_path() / "queima-eng").string();
#endif

run_result run_eng(const fs::path& cwd, const std::vector<std::string>& args) {
    return run_program(eng_exe, cwd, args);
}

// ---- results table texts -------------------------------------------------

std::string pad(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The 272-character header line: each text starting at its column.
std::string table_header() {
    const std::pair<const char*, std::size_t> texts[] = {
        {"#", 1},         {"i", 8},      {"tempo (s)", 15}, {"Fd (N)", 30},  {"r (mm/s)", 45},
        {"p (bar)", 60},  {"K (adim.)", 75}, {"fmt (kg/s)", 90}, {"x (mm)", 105}, {"Cf (adim.)", 120},
        {"Is (s)", 135},  {"dp (Pa)", 150}, {"it", 165},      {"a", 175},      {"n", 190},
        {"Fp", 205},      {"FQML", 220},  {"Ve_p", 235},     {"Ve_QML", 250}, {"Ve_total", 265}};
    std::string h;
    for (const auto& [text, col] : texts) {
        h += std::string(col - 1 - h.size(), ' ');
        h += text;
    }
    return h;
}

// A 271-character row: step, time and thrust as given, dp as given, the other
// fields plausible constants.
std::string row(int i, const std::string& t, const std::string& F, const std::string& dp = "1.2500E+02") {
    std::string r = pad(std::to_string(i), 8) + pad(t, 15) + pad(F, 15);
    for (int k = 4; k <= 10; ++k) r += pad("1.5000E+00", 15);
    r += pad(dp, 15) + pad("7", 8);
    for (int k = 13; k <= 19; ++k) r += pad("-2.5000E-01", 15);
    return r;
}

struct tf {
    std::string t, F;
};

std::string table_text(const std::vector<tf>& rows, const char* eol = "\n") {
    std::string s = table_header() + eol;
    int i = 1;
    for (const tf& r : rows) s += row(i++, r.t, r.F) + eol;
    return s;
}

std::string e4(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4E", v);
    return buf;
}

// ---- summary report texts ------------------------------------------------

struct report_parts {
    std::string title = "Motor teste";
    std::string grao = "2";
    bool mass = true;
    std::string classe = "H - 287.12";
};

// A summary report in its own encoding: single-byte labels, UTF-8 headings.
std::string report_text(const report_parts& s) {
    std::string r = "\n::: PARAMETROS DE ENTRADA DA SIMULAÇÃO :::\n\n";
    r += latin1("'" + s.title + "' :: Titulo (Até 128 caracteres)\n");
    r += latin1(" 8.000E-03 :: Diâmetro da garganta (m)\n");
    r += latin1(" 3.800E-02 :: Diâmetro externo do grão (m)\n");
    r += latin1(" 1.200E-02 :: Diâmetro da alma do grão (m)\n");
    r += latin1(" 2.000E-01 :: Comprimento do grão (m)\n");
    r += latin1(pad(s.grao, 10) + " :: grao  1 = cilíndrico (queima cigarro), \n");
    r += latin1("                    2 = tubular (queima interna), \n");
    r += latin1(" 1.800E+03 :: Massa específica do propelente antes da queima(kg/m3)\n");
    r += "\n::: RESULTADOS DA SIMULAÇÃO :::\n\n";
    if (s.mass) {
        r += "\n\n    1.765432109876543E-01 = Massa de g\xE1s ejetada \n\n";
        r += "    1.831401610385208E-01 = Massa total embarcada de propelente no motor \n\n\n";
    }
    r += "\nCLASSE: " + s.classe + "\n";
    r += "\n     Tempo de queima total (s)     =          1.2340\n";
    r += latin1("     Impulso total (N.s)           =        354.3100\n");
    return r;
}

// ---- the loader's rules --------------------------------------------------

bool whole_number(const std::string& token, double& v) {
    char* end = nullptr;
    v = std::strtod(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size();
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

struct rasp_point {
    double t, F;
};

struct rasp_file {
    std::vector<std::string> comments;
    std::vector<std::string> header;
    std::vector<std::string> data;   // data lines without their leading blanks
    std::vector<rasp_point> points;
};

// Reads an .eng text the way a flight simulator's loader does and records a
// failure for every rule it breaks: comments first, one header of exactly 7
// fields with numeric diameter, length and masses and propellant mass <= total
// mass, then lines of exactly two numbers with times positive and strictly
// increasing, thrust never negative, the last thrust 0, nothing after it.
rasp_file load_rasp(const std::string& text) {
    rasp_file f;
    EXPECT_FALSE(text.empty());
    if (text.empty()) return f;
    EXPECT_EQ(text.back(), '\n') << "the last line is not ended";
    for (const std::string& line : lines_of(text)) {
        EXPECT_FALSE(line.empty()) << "empty line";
        if (!line.empty() && line[0] == ';') {
            EXPECT_TRUE(f.header.empty()) << "comment after the header: " << line;
            f.comments.push_back(line);
            continue;
        }
        const std::vector<std::string> w = words(line);
        if (f.header.empty()) {
            f.header = w;
            EXPECT_EQ(w.size(), 7u) << line;
            if (w.size() != 7) return f;
            double d, l, mp, mt;
            EXPECT_TRUE(whole_number(w[1], d) && d > 0) << line;
            EXPECT_TRUE(whole_number(w[2], l) && l > 0) << line;
            EXPECT_TRUE(whole_number(w[4], mp) && mp > 0) << line;
            EXPECT_TRUE(whole_number(w[5], mt)) << line;
            EXPECT_LE(mp, mt) << line;
            continue;
        }
        f.data.push_back(line.substr(line.find_first_not_of(' ')));
        rasp_point p{};
        EXPECT_EQ(w.size(), 2u) << line;
        EXPECT_TRUE(w.size() == 2 && whole_number(w[0], p.t) && whole_number(w[1], p.F)) << line;
        EXPECT_GE(p.F, 0) << line;
        EXPECT_GT(p.t, f.points.empty() ? 0.0 : f.points.back().t) << "time not increasing: " << line;
        f.points.push_back(p);
    }
    EXPECT_EQ(f.header.size(), 7u);
    EXPECT_FALSE(f.points.empty());
    if (!f.points.empty()) {
        EXPECT_EQ(f.points.back().F, 0.0) << "the curve does not end at zero thrust";
    }
    return f;
}

// Trapezoidal impulse from (0, 0), which the loaders put before the first point.
double impulse(const std::vector<rasp_point>& pts) {
    double I = 0, t0 = 0, F0 = 0;
    for (const rasp_point& p : pts) {
        I += 0.5 * (F0 + p.F) * (p.t - t0);
        t0 = p.t;
        F0 = p.F;
    }
    return I;
}

std::string header_line(const rasp_file& f) {
    std::string s;
    for (const std::string& w : f.header) s += (s.empty() ? "" : " ") + w;
    return s;
}

// A working directory with output/m.txt and output/m_resultados.txt.
struct motor_dir : temp_dir {
    motor_dir(const std::string& table, const std::string& report) {
        write_text(path / "output" / "m.txt", table);
        write_text(path / "output" / "m_resultados.txt", report);
    }
};

const std::vector<tf> small_curve = {{"1.0000E-03", "1.0000E+01"}, {"2.0000E-03", "3.0000E+01"},
                                     {"3.0000E-03", "2.0000E+01"}};

std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// Rows in order, rows without a finite thrust left out, the table's number
// forms read, a final zero point one step after the last kept point.
TEST(EngCurve, DataLinesFromTheRows) {
    struct tcase {
        const char* what;
        std::string table;
        std::vector<std::string> data;
    };
    const std::vector<tcase> cases = {
        {"special number forms",
         table_header() + "\n" + row(1, "1.0000E-03", "-2.0000E-01") + "\n" +   // negative thrust: 0
             row(2, "2.0000E-03", "3.0000E+01") + "\n" +                      //
             row(3, "3.0000E-03", "NaN") + "\n" +                             // left out
             row(4, "4.0000E-03", "2.0000E+01", "1.0000+100") + "\n" +        // huge dp without E
             row(5, "5.0000E-03", "1.0000-100", "4.9407-324") + "\n" +        // tiny thrust without E
             row(6, "6.0000E-03", "-Infinity") + "\n" +                       // left out
             row(7, "7.0000E-03", "Infinity") + "\n",                         // left out
         // last kept times 0.004, 0.005: the zero point at 0.005 + 0.001
         {"0.001 0", "0.002 30", "0.004 20", "0.005 1e-100", "0.006 0"}},
        {"last thrust already zero", table_text({{"1.0000E-03", "5.0000E+00"}, {"2.0000E-03", "0.0000E+00"}}),
         {"0.001 5", "0.002 0"}},
        {"blowdown ending below zero thrust",
         table_text({{"1.0000E-03", "1.0000E+01"}, {"2.0000E-03", "-5.0000E-02"}}), {"0.001 10", "0.002 0"}},
        {"single row: the step is its time", table_text({{"2.5000E-01", "4.0000E+00"}}), {"0.25 4", "0.5 0"}},
        {"times equal at five digits keep the first row",
         table_text({{"1.0000E+02", "5.0000E+00"}, {"1.0000E+02", "6.0000E+00"}, {"1.0001E+02", "7.0000E+00"}}),
         {"100 5", "100.01 7", "100.02 0"}},
        {"CRLF line endings", table_text({{"1.0000E-03", "5.0000E+00"}, {"2.0000E-03", "0.0000E+00"}}, "\r\n"),
         {"0.001 5", "0.002 0"}},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.what);
        motor_dir d(c.table, report_text({}));
        const run_result r = run_eng(d.path, {"output/m.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const rasp_file f = load_rasp(read_text(d.path / "output" / "m.eng"));
        EXPECT_EQ(f.data, c.data);
    }
}

TEST(EngHeader, DefaultsAndOverrides) {
    struct tcase {
        std::vector<std::string> args;
        std::string header;
    };
    // Defaults: De 3.800E-02 m and L 2.000E-01 m in mm; the mass block's
    // 1.831401610385208E-01 kg to 6 digits; "H - 287.12" gives H287.
    const std::vector<tcase> cases = {
        {{}, "H287 38 200 P 0.18314 0.18314 queima"},
        {{"--name", "Estrela", "--diameter-mm", "40", "--length-mm", "250.5", "--delays", "3-5-7", "--prop-mass-kg",
          "0.2", "--total-mass-kg", "0.5", "--manufacturer", "ACME"},
         "Estrela 40 250.5 3-5-7 0.2 0.5 ACME"},
        {{"--total-mass-kg=0.4", "--delays=0"}, "H287 38 200 0 0.18314 0.4 queima"},
        {{"--prop-mass-kg", "2.5E-1"}, "H287 38 200 P 0.25 0.25 queima"},   // total follows the propellant
    };
    for (const tcase& c : cases) {
        motor_dir d(table_text(small_curve), report_text({}));
        std::vector<std::string> args = c.args;
        args.push_back("output/m.txt");
        const run_result r = run_eng(d.path, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const rasp_file f = load_rasp(read_text(d.path / "output" / "m.eng"));
        EXPECT_EQ(header_line(f), c.header);
        ASSERT_FALSE(f.comments.empty());
        const std::string comments = f.comments[0] + f.comments[1];
        EXPECT_NE(comments.find("output/m.txt"), std::string::npos) << comments;
        EXPECT_NE(comments.find("'Motor teste'"), std::string::npos) << comments;
    }
}

// The name is the designation without blanks, thrust rounded to newtons.
TEST(EngHeader, NameFromTheClassLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"H - 287.12", "H287"}, {"Micro - 0.40", "Micro0"}, {"1/2 A - 1.23", "1/2A1"},
        {"1/4 A - 0.61", "1/4A1"}, {"M - 1020.50", "M1021"}, {"2000.00", "2000"},   // no class
    };
    for (const auto& [classe, name] : cases) {
        report_parts s;
        s.classe = classe;
        motor_dir d(table_text(small_curve), report_text(s));
        const run_result r = run_eng(d.path, {"output/m.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        const rasp_file f = load_rasp(read_text(d.path / "output" / "m.eng"));
        ASSERT_FALSE(f.header.empty());
        EXPECT_EQ(f.header[0], name) << classe;
    }
}

TEST(EngOutput, StandardOutputWritesNoFile) {
    motor_dir d(table_text(small_curve), report_text({}));
    const run_result r = run_eng(d.path, {"-o", "-", "output/m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const rasp_file f = load_rasp(r.out);
    EXPECT_EQ(header_line(f), "H287 38 200 P 0.18314 0.18314 queima");
    EXPECT_FALSE(fs::exists(d.path / "output" / "m.eng"));
}

// Grain type 11 has no mass block: the propellant mass must be given.
TEST(EngHeader, NoMassBlockNeedsPropellantMass) {
    report_parts s;
    s.grao = "11";
    s.mass = false;
    motor_dir d(table_text(small_curve), report_text(s));
    run_result r = run_eng(d.path, {"output/m.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--prop-mass-kg"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d.path / "output" / "m.eng"));

    r = run_eng(d.path, {"--prop-mass-kg", "0.3", "output/m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(header_line(load_rasp(read_text(d.path / "output" / "m.eng"))), "H287 38 200 P 0.3 0.3 queima");
}

TEST(EngThinning, BoundKeepsFirstPeakAndLast) {
    // A half sine of 300 N peak over 401 steps of 5 ms: curved everywhere, so
    // a thinned curve loses some impulse.
    std::vector<tf> rows;
    for (int k = 1; k <= 400; ++k)
        rows.push_back({e4(k * 0.005), e4(300 * std::sin(3.141592653589793 * k / 401))});
    motor_dir d(table_text(rows), report_text({}));

    run_result r = run_eng(d.path, {"-o", "output/full.eng", "output/m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const rasp_file full = load_rasp(read_text(d.path / "output" / "full.eng"));
    ASSERT_EQ(full.points.size(), 401u);   // every row and the zero point
    std::size_t peak = 0;
    for (std::size_t k = 1; k < full.points.size(); ++k)
        if (full.points[k].F > full.points[peak].F) peak = k;

    for (int n : {3, 12, 40}) {
        SCOPED_TRACE(n);
        r = run_eng(d.path, {"--max-points", std::to_string(n), "output/m.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        const rasp_file thin = load_rasp(read_text(d.path / "output" / "m.eng"));
        ASSERT_LE(thin.points.size(), static_cast<std::size_t>(n));
        ASSERT_GE(thin.points.size(), 3u);
        // Every kept point is a point of the full curve, the first, the peak and the last among them.
        std::set<std::string> full_lines(full.data.begin(), full.data.end());
        for (const std::string& line : thin.data) EXPECT_TRUE(full_lines.count(line)) << line;
        EXPECT_EQ(thin.data.front(), full.data.front());
        EXPECT_EQ(thin.data.back(), full.data.back());
        EXPECT_TRUE(std::count(thin.data.begin(), thin.data.end(), full.data[peak])) << "peak missing";

        // The message states the change of total impulse in percent.
        const double I_full = impulse(full.points), I_thin = impulse(thin.points);
        const std::size_t open = r.err.find(" N.s of the full curve (");
        ASSERT_NE(open, std::string::npos) << r.err;
        const double said = std::strtod(r.err.c_str() + open + 24, nullptr);
        EXPECT_NEAR(said, (I_thin - I_full) / I_full * 100, 0.0015) << r.err;
        if (n >= 12) {
            EXPECT_NEAR(I_thin, I_full, 0.01 * I_full);
        }
    }

    // A bound above the number of points keeps them all.
    r = run_eng(d.path, {"--max-points", "1000", "output/m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(load_rasp(read_text(d.path / "output" / "m.eng")).data, full.data);
}

// Each failure: one line "queima-eng: error: ..." naming the file (and line)
// or the option, no .eng written or changed, no temporary file left behind;
// exit status 1 for a file, 2 for a wrong command line.
TEST(EngErrors, OneLineAndNoFile) {
    struct tcase {
        const char* what;
        std::string table;
        std::string report;
        std::vector<std::string> args;
        std::vector<std::string> said;
        int status = 1;
    };
    const std::string good = table_text(small_curve);
    const std::string report = report_text({});
    report_parts no_mass;
    no_mass.grao = "11";
    no_mass.mass = false;
    report_parts nan_class;
    nan_class.classe = "Micro - NaN";
    std::string bad_field = table_text(small_curve);
    const std::size_t at = bad_field.find("3.0000E+01");
    bad_field.replace(at, 10, "       abc");
    const std::vector<tcase> cases = {
        {"missing table", good, report, {"output/nao.txt"}, {"output/nao.txt: cannot open: No such file"}},
        {"missing report", good, "", {"output/m.txt"}, {"output/m_resultados.txt: cannot open: No such file"}},
        {"a report given as the table", report, report, {"output/m.txt"}, {"output/m.txt: line 1:", "not a results table"}},
        {"the table given as the report", good, good, {"output/m.txt"}, {"output/m_resultados.txt:", "not a summary report"}},
        {"a field that is not a number", bad_field, report, {"output/m.txt"},
         {"output/m.txt: line 3: field 3 (Fd (N)) 'abc' is not a number"}},
        {"a cut row", good.substr(0, good.size() - 30) + "\n", report, {"output/m.txt"},
         {"output/m.txt: line 4:", "271 characters"}},
        {"time going back", table_text({{"2.0000E-03", "1.0000E+01"}, {"1.0000E-03", "1.0000E+01"}}), report,
         {"output/m.txt"}, {"output/m.txt: line 3: time '1.0000E-03'"}},
        {"header only", table_header() + "\n", report, {"output/m.txt"}, {"output/m.txt:", "no rows"}},
        {"no finite thrust", table_text({{"1.0000E-03", "NaN"}}), report, {"output/m.txt"},
         {"output/m.txt:", "finite thrust"}},
        {"no mass block", good, report_text(no_mass), {"output/m.txt"}, {"output/m_resultados.txt:", "--prop-mass-kg"}},
        {"class without a thrust", good, report_text(nan_class), {"output/m.txt"},
         {"output/m_resultados.txt:", "--name"}},
        {"blank in a name", good, report, {"--name", "Meu motor", "output/m.txt"}, {"--name: 'Meu motor'", "blank"}, 2},
        {"blank in a maker", good, report, {"--manufacturer=A B", "output/m.txt"}, {"--manufacturer:", "blank"}, 2},
        {"bad delays", good, report, {"--delays", "3,5", "output/m.txt"}, {"--delays: '3,5'"}, 2},
        {"total below propellant", good, report, {"--total-mass-kg", "0.1", "output/m.txt"},
         {"--total-mass-kg: 0.1 kg is below the propellant mass of 0.18314 kg"}},
        {"not a number", good, report, {"--diameter-mm", "abc", "output/m.txt"}, {"--diameter-mm: 'abc'"}, 2},
        {"too few points", good, report, {"--max-points", "2", "output/m.txt"}, {"--max-points: '2'"}, 2},
        {"unknown option", good, report, {"--color", "red", "output/m.txt"}, {"unknown option '--color'"}, 2},
        {"no table", good, report, {}, {"no results table"}, 2},
        {"output onto the table", good, report, {"-o", "output/../output/m.txt", "output/m.txt"},
         {"output/../output/m.txt: is an input"}},
        {"output directory missing", good, report, {"-o", "output/nada/m.eng", "output/m.txt"},
         {"output/nada/m.eng: cannot create: No such file or directory"}},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        write_text(d.path / "output" / "m.txt", c.table);
        if (!c.report.empty()) write_text(d.path / "output" / "m_resultados.txt", c.report);
        write_text(d.path / "output" / "m.eng", "old\n");
        const std::set<std::string> before = files_in(d.path / "output");

        const run_result r = run_eng(d.path, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        const std::string first = lines_of(r.err)[0];
        EXPECT_EQ(first.rfind("queima-eng: error: ", 0), 0u) << first;
        for (const std::string& s : c.said) EXPECT_NE(first.find(s), std::string::npos) << first;
        EXPECT_EQ(read_text(d.path / "output" / "m.eng"), "old\n");
        EXPECT_EQ(files_in(d.path / "output"), before);
    }
}

// The example motor, simulated and converted: the file obeys the loader's
// rules, follows the table row by row and carries the report's total impulse.
TEST(EngRoundTrip, ExampleCase) {
    workdir w(example_case_text());
    const run_result sim = run_queima(w.path);
    ASSERT_EQ(sim.status, 0) << sim.err;
    const std::string stem = "output/Motor exemplo KNSu";
    const run_result r = run_eng(w.path, {stem + ".txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const rasp_file f = load_rasp(read_text(w.path / (stem + ".eng")));
    ASSERT_EQ(f.header.size(), 7u);

    // Example grain: De = 0.038 m, L = 0.2 m, Di = 0.012 m, rho = 1800 kg/m3;
    // a tube: pi/4 * 0.2 * (0.038^2 - 0.012^2) * 1800 = 0.785398 * 0.468 = 0.367566 kg.
    EXPECT_EQ(f.header[1], "38");
    EXPECT_EQ(f.header[2], "200");
    EXPECT_EQ(f.header[3], "P");
    EXPECT_NEAR(std::strtod(f.header[4].c_str(), nullptr), 0.367566, 1e-6);
    EXPECT_EQ(f.header[5], f.header[4]);
    EXPECT_EQ(f.header[6], "queima");

    const std::string report = read_text(w.path / (stem + "_resultados.txt"));
    double I_total = NAN;
    std::string classe;
    for (const std::string& line : lines_of(report)) {
        if (line.find("Impulso total (N.s)") != std::string::npos)
            I_total = std::strtod(line.c_str() + line.find('=') + 1, nullptr);
        if (line.rfind("CLASSE: ", 0) == 0) classe = line.substr(8);
    }
    // "H - 287.12" -> "H287": the class text without blanks, the thrust rounded.
    const std::size_t dash = classe.find(" - ");
    ASSERT_NE(dash, std::string::npos) << classe;
    std::string expected_name;
    for (char ch : classe.substr(0, dash))
        if (ch != ' ') expected_name += ch;
    expected_name += std::to_string(std::llround(std::strtod(classe.c_str() + dash + 3, nullptr)));
    EXPECT_EQ(f.header[0], expected_name);

    ASSERT_TRUE(std::isfinite(I_total));
    EXPECT_NEAR(impulse(f.points), I_total, 0.01 * I_total);

    // Row by row: each row with a finite thrust gives its time and thrust
    // (a negative thrust as 0), then perhaps the final zero point.
    std::vector<rasp_point> rows;
    for (const std::string& line : lines_of(read_text(w.path / (stem + ".txt")))) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> ws = words(line);
        ASSERT_EQ(ws.size(), 19u);
        const double F = std::strtod(ws[2].c_str(), nullptr);
        if (std::isfinite(F)) rows.push_back({std::strtod(ws[1].c_str(), nullptr), F > 0 ? F : 0.0});
    }
    ASSERT_GE(f.points.size(), rows.size());
    ASSERT_LE(f.points.size(), rows.size() + 1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_NEAR(f.points[k].t, rows[k].t, 1e-9 * rows[k].t) << k;
        EXPECT_NEAR(f.points[k].F, rows[k].F, 1e-9 * rows[k].F) << k;
    }
    std::printf("example header line: %s\n", header_line(f).c_str());
}

// A run whose design report says it cannot be trusted is refused unless
// --force is given; a table with no design report beside it (an older run) is
// exported with a note.
TEST(EngHealth, UntrustedRunNeedsForce) {
    // The 8 mm cone that ejects more gas than it loads (with the relaxed
    // iteration).
    workdir w(example_with({{5, "0.150"}, {6, "8"}, {9, "0.012"}, {10, "0.020"}, {21, "100"}}) + "+solver relaxed\n");
    ASSERT_EQ(run_queima(w.path).status, 3);
    const std::string stem = "output/Motor exemplo KNSu";
    const run_result refused = run_eng(w.path, {stem + ".txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot be trusted"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("massa_criada"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(w.path / (stem + ".eng")));

    const run_result forced = run_eng(w.path, {"--force", stem + ".txt"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find("--force"), std::string::npos) << forced.err;
    EXPECT_TRUE(fs::exists(w.path / (stem + ".eng")));

    fs::remove(w.path / (stem + "_projeto.txt"));
    fs::remove(w.path / (stem + ".eng"));
    const run_result older = run_eng(w.path, {stem + ".txt"});
    EXPECT_EQ(older.status, 0) << older.err;
    EXPECT_NE(older.err.find("no design report"), std::string::npos) << older.err;
}

TEST(EngHealth, CleanRunNeedsNoForce) {
    workdir w(example_case_text());
    ASSERT_EQ(run_queima(w.path).status, 0);
    const run_result r = run_eng(w.path, {"output/Motor exemplo KNSu.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("health"), std::string::npos) << r.err;
}

// The default length of a segmented grain is the stack with its gaps:
// N Ls + (N - 1) gap, from the design report's segment lines.
TEST(EngHeader, SegmentedGrainLengthIncludesTheGaps) {
    const std::string case_text =
        read_text(fs::path(QUEIMA_SOURCE_DIR) / "examples" / "motor_segmentado" / "casos" / "motor_segmentado.txt");
    workdir w(case_text);   // 4 segments of 50 mm, 3 mm apart
    ASSERT_EQ(run_program(QUEIMA_EXE, w.path).status, 0);
    const std::string table = "output/Motor segmentado KNSu.txt";
    auto header_of = [](const std::string& eng) {
        for (const std::string& l : lines_of(eng))
            if (!l.empty() && l[0] != ';') return l;
        return std::string();
    };

    const run_result r = run_eng(w.path, {"-o", "-", table});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(header_of(r.out).substr(0, 12), "H299 38 209 ") << r.out;   // 4 x 50 + 3 x 3 mm
    EXPECT_NE(r.out.find("; Length: 4 segments of 50.00 mm with gaps of 3.00 mm between them\n"), std::string::npos) << r.out;

    // --length-mm still decides.
    const run_result given = run_eng(w.path, {"-o", "-", "--length-mm", "230", table});
    EXPECT_EQ(header_of(given.out).substr(0, 12), "H299 38 230 ");
    EXPECT_EQ(given.out.find("; Length:"), std::string::npos);

    // Without a design report the grain length stays, and the note says so.
    fs::remove(w.path / "output" / "Motor segmentado KNSu_projeto.txt");
    const run_result old = run_eng(w.path, {"-o", "-", table});
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(header_of(old.out).substr(0, 12), "H299 38 200 ");
    EXPECT_NE(old.err.find("the length is the grain's alone, without the gaps of a segmented grain"), std::string::npos) << old.err;
}

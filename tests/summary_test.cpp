// The summary report: the impulse classes and their bounds, the propellant
// masses, and whole reports byte for byte. The expected texts are written
// here in UTF-8 and turned into the file's single-byte text by a converter
// of this test; the two headings and the byte pair of the tab_pq label stay
// as the UTF-8 bytes the file carries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "input/case_reader.h"
#include "report/summary.h"
#include "support/test_support.h"

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

// Two-byte UTF-8 sequences to their single byte (enough for Portuguese).
std::string b(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const std::string heading_in = "::: PARAMETROS DE ENTRADA DA SIMULA\xC3\x87\xC3\x83O :::";
const std::string heading_out = "::: RESULTADOS DA SIMULA\xC3\x87\xC3\x83O :::";
const std::string tab_pq_label =
    " :: tab_pq = 0: N\xE3o usa tabela dos par\xC3\xA0" "metros da taxa de queima, 1: usa";

std::string padded128(const std::string& s) { return s + std::string(128 - s.size(), ' '); }

// The example case of the case-file format: a tube of type 2, expansion 1.
case_input example_case() {
    case_input c;
    c.titulo = padded128("Motor exemplo KNSu");
    c.Dt = 0.008;
    c.De = 0.038;
    c.Di = 0.012;
    c.L = 0.2;
    c.grao = 2;
    c.freq = 0;
    c.v_ativ = 0.001;
    c.D1 = 0.03;
    c.D2 = 0.015;
    c.Lc = 0.05;
    c.rho = 1800.0;
    c.a = 1.0e-4;
    c.n = 0.32;
    c.Patm = 101325;
    c.dt = 0.001;
    c.max_passos = 20000;
    c.max_iter = 200;
    c.tol = 1.0e-3;
    c.relax = 0.5;
    c.ho = 1000.0;
    c.Cd = 0.95;
    c.Et = 0.95;
    c.tab_pq = 0;
    c.prop = 0;
    c.expansion = 1;
    c.expansion_texto = padded128("::");
    return c;
}

std::string text_of(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Lines 5 to 37 of a report: the input echo of the example case.
std::vector<std::string> example_echo() {
    return {
        b(" 8.000E-03 :: Diâmetro da garganta (m)"),
        b(" 3.800E-02 :: Diâmetro externo do grão (m)"),
        b(" 1.200E-02 :: Diâmetro da alma do grão (m)"),
        b(" 2.000E-01 :: Comprimento do grão (m)"),
        b("         2 :: grao  1 = cilíndrico (queima cigarro), "),
        b("                    2 = tubular (queima interna), "),
        b("                    3 = tubular (queima em toda superfície), "),
        b("                    4 = taxa de ativação constante (de fora pra dentro), "),
        b("                    5 = Cilindrico com superfície externa (externa+coroas) desinibidas, "),
        b("                    6 = Tubular com coroas desinibidas), "),
        b("                    7 = Tubular com uma coroa desinibida, "),
        b("                    8 = Queima de tronco de cone (coroas inibidas), "),
        b("                    9 = Queima de tronco de cone (coroas desinibidas) "),
        b("                    10 = Queima de tronco de cone com a coroa de maior diâmetro desinibida + parte cilindrica)"),
        b("         0 :: P/ grao tipo 4: Frequencia para criacao da animacao gif (freq = 0 para desabilitar)"),
        b(" 1.000E-03 :: P/ grao tipo 4: Taxa de ativação do grão-propelente (m/s)"),
        // "Diâmetro 1" shows D2, "Diâmetro 2" shows D1.
        b(" 1.500E-02 :: P/ grao tipo 8 ou 9: Diâmetro 1 do tronco de cone "),
        b(" 3.000E-02 :: P/ grao tipo 8 ou 9: Diâmetro 2 do tronco de cone "),
        b(" 1.800E+03 :: Massa específica do propelente antes da queima(kg/m3)"),
        b(" 1.000E-04 :: a = m/s/Pa, Parâmetros da taxa de queima do propelente r=a*p^n"),
        b(" 3.200E-01 :: n = adim, Parâmetros da taxa de queima do propelente r=a*p^n"),
        b(" 1.013E+05 :: Pressão atmosférica (Pa)"),
        b(" 1.000E-03 :: Passo de tempo (s)"),
        b("     20000 :: Numero máximo de passos no tempo"),
        b("       200 :: Numero máximo de iterações para o ponto do calculado"),
        b(" 1.000E-03 :: Tolerância para cada ponto calculado"),
        b(" 5.000E-01 :: relax  = Fator de relaxamento do metodo da bisseção"),
        b(" 1.000E+03 :: ho  = Passo inicial do chute "),
        b(" 9.500E-01 :: Cd = Coeficiente de Descarga"),
        b(" 9.500E-01 :: Et = Eficiência da temperatura adiabática de chama"),
        "         0" + tab_pq_label,
        b("         0 :: prop: 0=KNSu 65/35, 1=Polvora Bandeirante (150/50/20), 2=KNSu 60/40, 3=KNSu 70/30"),
        b("         1 :: expansion: 0: Até a garganta, 1: Ótima, 2: Até diâmetro conhecido "),
    };
}

// The report's lines from the results heading on.
std::vector<std::string> tail_from_results(const std::string& report) {
    const std::vector<std::string> lines = lines_of(report);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] == heading_out) return {lines.begin() + static_cast<std::ptrdiff_t>(k), lines.end()};
    }
    return {};
}

std::string line_starting(const std::string& report, const std::string& start) {
    for (const auto& l : lines_of(report)) {
        if (l.compare(0, start.size(), start) == 0) return l;
    }
    return {};
}

std::string expansion_line(const std::string& report) {
    for (const auto& l : lines_of(report)) {
        if (l.find(" :: expansion: ") != std::string::npos) return l;
    }
    return {};
}

}  // namespace

TEST(Summary, ClassLineExamples) {
    EXPECT_EQ(class_designation(4.0, 4.0 / 2.0), "B - 2.00");
    EXPECT_EQ(class_designation(0.2, 0.2 / 0.5), "Micro - 0.40");
    EXPECT_EQ(class_designation(20000.0, 20000.0 / 10.0), "2000.00");   // above every class
    EXPECT_EQ(class_designation(10200.5, 1020.05), "1020.05");
    EXPECT_EQ(class_designation(nan_v, nan_v), "NaN");
    EXPECT_EQ(class_designation(0.0, nan_v), "Micro - NaN");
    EXPECT_EQ(class_designation(10.0, 1.0e20), "C - ***************");
}

TEST(Summary, ClassBoundsAreInclusive) {
    // Each bound belongs to its own class; the next double above it to the next one.
    const struct {
        double bound;
        const char* at;
        const char* above;
    } bands[] = {
        {0.3125, "Micro", "1/4 A"}, {0.625, "1/4 A", "1/2 A"}, {1.25, "1/2 A", "A"}, {2.5, "A", "B"},
        {5, "B", "C"},   {10, "C", "D"},     {20, "D", "E"},     {40, "E", "F"},   {80, "F", "G"},
        {160, "G", "H"}, {320, "H", "I"},    {640, "I", "J"},    {1280, "J", "K"}, {2560, "K", "L"},
        {5120, "L", "M"}, {10200, "M", ""},   // the last bound is 10200, not 10240
    };
    for (const auto& band : bands) {
        EXPECT_EQ(impulse_class(band.bound), band.at) << band.bound;
        EXPECT_EQ(impulse_class(std::nextafter(band.bound, 1e9)), band.above) << band.bound;
    }
    EXPECT_EQ(impulse_class(0.0), "Micro");
    EXPECT_EQ(impulse_class(-1.0), "Micro");
    EXPECT_EQ(impulse_class(10200.5), "");
    EXPECT_EQ(impulse_class(nan_v), "");
}

TEST(Summary, ClassNamesInOrder) {
    // The names in the order of the bounds, each as impulse_class gives it.
    const std::vector<std::string> expected = {"Micro", "1/4 A", "1/2 A", "A", "B", "C", "D", "E",
                                               "F",     "G",     "H",     "I", "J", "K", "L", "M"};
    EXPECT_EQ(impulse_class_names(), expected);
}

TEST(Summary, PropellantMassByGrainType) {
    // De 0.04, Di 0.012, L 0.2, rho 1800, cone ends 0.03 and 0.015, Lc 0.05.
    // Envelope volumes times rho, each formula's operations in its own order:
    // cylinder pi/4 De^2 L = 2.5133e-4 m^3 -> 0.45239 kg; the tube of type 2
    // (pi/4 L (De^2-Di^2) rho) and of type 4 (pi/4 (De^2-Di^2) L rho) hold the
    // same 0.41167 kg but differ in the last bit; the cone port
    // pi L/3 (D1 D2/4 + D1^2/4 + D2^2/4) = 7.4613e-5 m^3 leaves 0.30395 kg,
    // and type 10 adds Lc of cylinder: 0.41705 kg.
    case_input c;
    c.De = 0.04;
    c.Di = 0.012;
    c.L = 0.2;
    c.rho = 1800.0;
    c.D1 = 0.03;
    c.D2 = 0.015;
    c.Lc = 0.05;
    const struct {
        int32_t grao;
        double m;
    } cases[] = {
        {1, 0.45238934211693027},  {5, 0.45238934211693027}, {2, 0.41167430132640653},
        {3, 0.41167430132640653},  {4, 0.4116743013264065},  {6, 0.4116743013264065},
        {7, 0.4116743013264065},   {8, 0.3039490892348125},  {9, 0.3039490892348125},
        {10, 0.417046424764045},   // (Lc + L) De De pi/4: not 0.4170464247640451 of (Lc + L) pi/4 De De
        {11, 0.0},                 {0, 0.0},                 {12, 0.0},
    };
    for (const auto& k : cases) {
        c.grao = k.grao;
        EXPECT_EQ(propellant_mass(c), k.m) << "grao " << k.grao;
    }
}

TEST(Summary, SpecialBytesOfTheFile) {
    // Heading bytes: "Ç" and "Ã" are two bytes each.
    EXPECT_EQ(heading_in.size(), 44u);
    EXPECT_EQ(heading_out.size(), 33u);
    EXPECT_EQ(tab_pq_label.size(), 72u);

    const std::string report = summary_text(example_case(), run_summary{});
    const std::vector<std::string> lines = lines_of(report);
    ASSERT_GT(lines.size(), 36u);
    EXPECT_EQ(lines[1], heading_in);
    const std::string& tab = lines[34];   // value 10 wide, then the label
    ASSERT_EQ(tab.size(), 82u);
    EXPECT_EQ(tab.substr(10), tab_pq_label);
    EXPECT_EQ(static_cast<unsigned char>(tab[10 + 17]), 0xE3u);   // the "ã" of "Não", one byte
    EXPECT_EQ(static_cast<unsigned char>(tab[10 + 38]), 0xC3u);
    EXPECT_EQ(static_cast<unsigned char>(tab[10 + 39]), 0xA0u);
}

TEST(Summary, WholeReportOfTheExampleCase) {
    // Totals chosen by hand: 80 N s over 2 s (burn phase ended at 1.5 s),
    // mass-flow sum 500 kg/s over steps of 1 ms, peak 95.5 N and 35 bar,
    // pressure integral 5e6 Pa s.
    //   m_ejetada = 0.001 * 500 = 0.5 kg
    //   m_prop = pi/4 * 0.2 * (0.038^2 - 0.012^2) * 1800 = pi/4 * 0.468 = 0.36756634047000575 kg
    //   Fd_medio = 80 / 2 = 40 N; class F (80 is F's inclusive bound)
    //   p mean = 5e6 / 2 / 1e5 = 25 bar; p max 35 bar; blowdown 2 - 1.5 = 0.5 s
    //   Ve_med = 80 / 500 / 0.001 = 160 m/s, Is_med = 160 / 9.80665 = 16.31546 s
    //   Ve_real = 80 / 0.367566 = 217.6478 m/s, Is_real = 22.19393 s
    run_summary s;
    s.I_total = 80.0;
    s.fmt_sum = 500.0;
    s.Fd_max = 95.5;
    s.p_max = 3.5e6;
    s.p_dt_sum = 5.0e6;
    s.t_burn_end = 1.5;
    s.tempo = 2.0;

    std::vector<std::string> expected = {"", heading_in, "", b("'Motor exemplo KNSu' :: Titulo (Até 128 caracteres)")};
    for (const auto& l : example_echo()) expected.push_back(l);
    const std::vector<std::string> results = {
        "",
        heading_out,
        "",
        "",
        "",
        b("     5.000000000000000E-01 = Massa de gás ejetada "),
        "",
        "     3.675663404700057E-01 = Massa total embarcada de propelente no motor ",
        "",
        "",
        "",
        "CLASSE: F - 40.00",
        "",
        b("     Tempo de queima total (s)     =          2.0000"),
        b("     Tempo de despressurização (s) =          0.5000"),
        b("     Empuxo médio (N)              =         40.0000"),
        b("     Empuxo máximo (N)             =         95.5000"),
        b("     Impulso total (N.s)           =         80.0000"),
        b("     Pressão média (bar)           =         25.0000"),
        b("     Pressão máxima (bar)          =         35.0000"),
        b("     Impulso específico (s)        =         16.3155"),
        b("     Velocidade de ejeção efetiva média (m/s)  =        160.0000"),
        "",
        b("     :: Parâmetros baseados na massa de propelente embarcada (real) :: "),
        b("     Impulso específico (s)        =         22.1939"),
        b("     Velocidade de ejeção efetiva média (m/s)  =        217.6478"),
    };
    for (const auto& l : results) expected.push_back(l);
    EXPECT_EQ(summary_text(example_case(), s), text_of(expected));
}

TEST(Summary, RunWithoutAnyStep) {
    // Every total 0: the averages divide 0 by 0, the "(real)" values are 0 / m_prop.
    const std::string report = summary_text(example_case(), run_summary{});
    const std::vector<std::string> head = lines_of(report);
    ASSERT_GT(head.size(), 37u);
    EXPECT_EQ(std::vector<std::string>(head.begin() + 4, head.begin() + 37), example_echo());
    const std::vector<std::string> expected = {
        heading_out,
        "",
        "",
        "",
        b("     0.000000000000000E+00 = Massa de gás ejetada "),
        "",
        "     3.675663404700057E-01 = Massa total embarcada de propelente no motor ",
        "",
        "",
        "",
        "CLASSE: Micro - NaN",
        "",
        b("     Tempo de queima total (s)     =          0.0000"),
        b("     Tempo de despressurização (s) =          0.0000"),
        b("     Empuxo médio (N)              =             NaN"),
        b("     Empuxo máximo (N)             =          0.0000"),
        b("     Impulso total (N.s)           =          0.0000"),
        b("     Pressão média (bar)           =             NaN"),
        b("     Pressão máxima (bar)          =          0.0000"),
        b("     Impulso específico (s)        =             NaN"),
        b("     Velocidade de ejeção efetiva média (m/s)  =             NaN"),
        "",
        b("     :: Parâmetros baseados na massa de propelente embarcada (real) :: "),
        b("     Impulso específico (s)        =          0.0000"),
        b("     Velocidade de ejeção efetiva média (m/s)  =          0.0000"),
    };
    EXPECT_EQ(tail_from_results(report), expected);
}

TEST(Summary, GrainElevenHasNoMassBlock) {
    case_input c = example_case();
    c.grao = 11;
    run_summary s;
    s.I_total = 10.0;   // 10 N s over 1 s: class C, 10 N
    s.fmt_sum = 100.0;
    s.tempo = 1.0;
    s.t_burn_end = 1.0;
    const std::vector<std::string> tail = tail_from_results(summary_text(c, s));
    ASSERT_EQ(tail.size(), 18u);
    EXPECT_EQ(tail[1], "");
    EXPECT_EQ(tail[2], "");
    EXPECT_EQ(tail[3], "CLASSE: C - 10.00");
    // 10 / 0 kg of propellant.
    EXPECT_EQ(tail[16], b("     Impulso específico (s)        =        Infinity"));
    EXPECT_EQ(tail[17], b("     Velocidade de ejeção efetiva média (m/s)  =        Infinity"));

    s.I_total = 0.0;   // 0 / 0
    const std::vector<std::string> none = tail_from_results(summary_text(c, s));
    ASSERT_EQ(none.size(), 18u);
    EXPECT_EQ(none[16], b("     Impulso específico (s)        =             NaN"));
    EXPECT_EQ(none[17], b("     Velocidade de ejeção efetiva média (m/s)  =             NaN"));
}

TEST(Summary, ExpansionModeTwoLine) {
    case_input c = example_case();
    c.expansion = 2;
    const std::string label = b(" :: expansion: 0: Até a garganta, 1: Ótima, 2: Até diâmetro conhecido (a direita) (m)");
    const struct {
        double Ds;
        const char* text;
    } cases[] = {
        {0.02, "2;2.000E-2"},
        {1.0e-10, "2;********"},   // exponent -10 needs two digits
        {12.5, "2;1.250E+1"},
        {-0.02, "2;********"},
    };
    for (const auto& k : cases) {
        c.Ds = k.Ds;
        EXPECT_EQ(expansion_line(summary_text(c, run_summary{})), k.text + label) << k.Ds;
    }
    // Any other mode: integer 10 and the short label ending in a blank.
    c.expansion = 7;
    EXPECT_EQ(expansion_line(summary_text(c, run_summary{})),
              b("         7 :: expansion: 0: Até a garganta, 1: Ótima, 2: Até diâmetro conhecido "));
}

TEST(Summary, NegativeEchoValueTakesAllTenColumns) {
    case_input c = example_case();
    c.Patm = -101325;
    c.max_iter = -123456789;
    c.prop = std::numeric_limits<int32_t>::min();   // -2147483648 is 11 wide: asterisks
    const std::string report = summary_text(c, run_summary{});
    EXPECT_EQ(line_starting(report, "-1.013E+05"), b("-1.013E+05 :: Pressão atmosférica (Pa)"));
    EXPECT_EQ(line_starting(report, "-123456789"), b("-123456789 :: Numero máximo de iterações para o ponto do calculado"));
    EXPECT_EQ(line_starting(report, "**********"),
              "********** :: prop: 0=KNSu 65/35, 1=Polvora Bandeirante (150/50/20), 2=KNSu 60/40, 3=KNSu 70/30");
}

TEST(Summary, TitleLineKeepsInnerBlanks) {
    case_input c = example_case();
    c.titulo = padded128("   dois  espacos ");
    EXPECT_EQ(lines_of(summary_text(c, run_summary{}))[3], b("'dois  espacos' :: Titulo (Até 128 caracteres)"));
    c.titulo = std::string(128, ' ');
    EXPECT_EQ(lines_of(summary_text(c, run_summary{}))[3], b("'' :: Titulo (Até 128 caracteres)"));
}

TEST(Summary, ReportFileAndItsFailures) {
    run_summary s;
    s.I_total = 4.0;
    s.tempo = 2.0;
    {
        workdir w;
        in_dir cd(w.path);
        const write_result r = write_summary_report(example_case(), s);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt"), summary_text(example_case(), s));
    }
    {
        temp_dir d;   // no output directory
        in_dir cd(d.path);
        const write_result r = write_summary_report(example_case(), s);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "./output/Motor exemplo KNSu_resultados.txt: cannot create: No such file or directory");
    }
}

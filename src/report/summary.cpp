// The summary report. The labels are written here in UTF-8 and turned into
// the single-byte ISO-8859-1 text of the file, except the two section
// headings, which the file carries in UTF-8, and the "â" of "parâmetros" in
// the tab_pq label, which the file carries as the two bytes 0xC3 0xA0.
#include "report/summary.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "ballistics/finish_run.h"
#include "model/case_input.h"
#include "model/constants.h"
#include "report/console.h"
#include "report/number_text.h"

namespace {

// Bounds are inclusive: the first bound at or above the impulse names the
// class. The letter classes carry a leading blank that the class line drops.
struct impulse_band {
    double upto;   // N s
    const char* text;
};

constexpr impulse_band impulse_bands[] = {
    {0.3125, "Micro"}, {0.625, "1/4 A"}, {1.25, "1/2 A"}, {2.5, " A"},   {5, " B"},     {10, " C"},
    {20, " D"},        {40, " E"},       {80, " F"},      {160, " G"},   {320, " H"},   {640, " I"},
    {1280, " J"},      {2560, " K"},     {5120, " L"},    {10200, " M"},
};

// Designation texts are held 128 characters wide while they are built.
constexpr std::size_t classe_length = 128;

std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string padded(std::string s) {
    if (s.size() < classe_length) s.append(classe_length - s.size(), ' ');
    return s;
}

const char* band_text(double I_total) {
    for (const impulse_band& b : impulse_bands) {
        if (I_total <= b.upto) return b.text;   // never for NaN
    }
    return nullptr;
}


// Value in its form, then the label.
void e_line(std::string& out, double v, const char* label) {
    put_e_form(out, v, 10, 3);
    out += latin1(label);
    out += '\n';
}

void int_line(std::string& out, int64_t v, const char* label) {
    put_integer(out, v, 10);
    out += latin1(label);
    out += '\n';
}

void blank_value_line(std::string& out, const char* label) {
    out.append(20, ' ');
    out += latin1(label);
    out += '\n';
}

void result_line(std::string& out, const char* label, double v) {
    out += "     ";
    out += latin1(label);
    put_fixed(out, v, 15, 4);
    out += '\n';
}

}  // namespace

std::string impulse_class(double I_total) {
    const char* t = band_text(I_total);
    return t == nullptr ? std::string() : trimmed(t);
}

std::vector<std::string> impulse_class_names() {
    std::vector<std::string> out;
    for (const impulse_band& b : impulse_bands) out.push_back(trimmed(b.text));
    return out;
}

bool impulse_class_bounds(double I_total, double& lower, double& upper) {
    double below = 0;
    for (const impulse_band& b : impulse_bands) {
        if (I_total <= b.upto) {
            lower = below;
            upper = b.upto;
            return true;
        }
        below = b.upto;
    }
    return false;
}

std::string class_designation(double I_total, double Fd_medio) {
    // 1: the average thrust alone.
    std::string classe = padded(fixed_form(Fd_medio, 15, 2));
    // 2: the class text before it, when the impulse has a class.
    if (const char* t = band_text(I_total)) {
        const std::string v = trimmed(classe);
        classe = padded(std::string(t) + " - " + v);
    }
    // 3: as written on the class line.
    return trimmed(classe);
}

std::string motor_name(double I_total, double Fd_medio) {
    const std::string designation = class_designation(I_total, Fd_medio);
    std::string name;
    std::string_view thrust = designation;
    const std::size_t dash = thrust.find(" - ");
    if (dash != std::string_view::npos) {
        for (char ch : thrust.substr(0, dash))
            if (ch != ' ') name.push_back(ch);
        thrust.remove_prefix(dash + 3);
    }
    double F = 0;
    const auto r = std::from_chars(thrust.data(), thrust.data() + thrust.size(), F);
    if (r.ec != std::errc() || r.ptr != thrust.data() + thrust.size() || !std::isfinite(F) || std::fabs(F) > 1e15) return {};
    return name + std::to_string(std::llround(F));
}

std::string summary_text(const case_input& c, const run_summary& s) {
    const summary_figures f = summary_figures_of(c, s);

    std::string out;
    out.reserve(6000);

    // 1. Input heading, UTF-8 in the file.
    out += "\n::: PARAMETROS DE ENTRADA DA SIMULAÇÃO :::\n\n";

    // 2. Title line.
    out += '\'';
    out += stem_of(c.titulo);
    out += latin1("' :: Titulo (Até 128 caracteres)");
    out += '\n';

    // 3. Input echo.
    e_line(out, c.Dt, " :: Diâmetro da garganta (m)");
    e_line(out, c.De, " :: Diâmetro externo do grão (m)");
    e_line(out, c.Di, " :: Diâmetro da alma do grão (m)");
    e_line(out, c.L, " :: Comprimento do grão (m)");
    int_line(out, c.grao, " :: grao  1 = cilíndrico (queima cigarro), ");
    blank_value_line(out, "2 = tubular (queima interna), ");
    blank_value_line(out, "3 = tubular (queima em toda superfície), ");
    blank_value_line(out, "4 = taxa de ativação constante (de fora pra dentro), ");
    blank_value_line(out, "5 = Cilindrico com superfície externa (externa+coroas) desinibidas, ");
    blank_value_line(out, "6 = Tubular com coroas desinibidas), ");
    blank_value_line(out, "7 = Tubular com uma coroa desinibida, ");
    blank_value_line(out, "8 = Queima de tronco de cone (coroas inibidas), ");
    blank_value_line(out, "9 = Queima de tronco de cone (coroas desinibidas) ");
    blank_value_line(out, "10 = Queima de tronco de cone com a coroa de maior diâmetro desinibida + parte cilindrica)");
    int_line(out, c.freq, " :: P/ grao tipo 4: Frequencia para criacao da animacao gif (freq = 0 para desabilitar)");
    e_line(out, c.v_ativ, " :: P/ grao tipo 4: Taxa de ativação do grão-propelente (m/s)");
    // "Diâmetro 1" shows the smaller end diameter D2, "Diâmetro 2" the larger D1.
    e_line(out, c.D2, " :: P/ grao tipo 8 ou 9: Diâmetro 1 do tronco de cone ");
    e_line(out, c.D1, " :: P/ grao tipo 8 ou 9: Diâmetro 2 do tronco de cone ");
    e_line(out, c.rho, " :: Massa específica do propelente antes da queima(kg/m3)");
    e_line(out, c.a, " :: a = m/s/Pa, Parâmetros da taxa de queima do propelente r=a*p^n");
    e_line(out, c.n, " :: n = adim, Parâmetros da taxa de queima do propelente r=a*p^n");
    e_line(out, c.Patm, " :: Pressão atmosférica (Pa)");
    e_line(out, c.dt, " :: Passo de tempo (s)");
    int_line(out, c.max_passos, " :: Numero máximo de passos no tempo");
    int_line(out, c.max_iter, " :: Numero máximo de iterações para o ponto do calculado");
    e_line(out, c.tol, " :: Tolerância para cada ponto calculado");
    e_line(out, c.relax, " :: relax  = Fator de relaxamento do metodo da bisseção");
    e_line(out, c.ho, " :: ho  = Passo inicial do chute ");
    e_line(out, c.Cd, " :: Cd = Coeficiente de Descarga");
    e_line(out, c.Et, " :: Et = Eficiência da temperatura adiabática de chama");
    put_integer(out, c.tab_pq, 10);
    out += latin1(" :: tab_pq = 0: Não usa tabela dos par");
    out += "\xC3\xA0";
    out += "metros da taxa de queima, 1: usa\n";
    int_line(out, c.prop, " :: prop: 0=KNSu 65/35, 1=Polvora Bandeirante (150/50/20), 2=KNSu 60/40, 3=KNSu 70/30");
    if (!c.propellant.file.empty()) {
        // The path quoted as a case's texts are, a quote inside doubled.
        out += '\'';
        for (const char ch : c.propellant.file) {
            out += ch;
            if (ch == '\'') out += '\'';
        }
        out += "' :: propellant file: ";
        out += c.propellant.nome;
        out += '\n';
    }
    if (c.expansion == 2) {
        put_integer(out, c.expansion, 1);
        out += ';';
        put_short_e(out, c.Ds);
        out += latin1(" :: expansion: 0: Até a garganta, 1: Ótima, 2: Até diâmetro conhecido (a direita) (m)");
        out += '\n';
    } else {
        int_line(out, c.expansion, " :: expansion: 0: Até a garganta, 1: Ótima, 2: Até diâmetro conhecido ");
    }

    // 4. Results heading, UTF-8 in the file.
    out += "\n::: RESULTADOS DA SIMULAÇÃO :::\n\n";

    // 5. Masses, for the grain types that have an envelope formula.
    if (has_propellant_mass(c.grao)) {
        out += "\n\n    ";
        put_e_form(out, f.m_ejetada, 22, 15);
        out += latin1(" = Massa de gás ejetada \n");
        out += "\n    ";
        put_e_form(out, f.m_prop, 22, 15);
        out += " = Massa total embarcada de propelente no motor \n";
        out += "\n\n";
    }

    // 6. Impulse class with the average thrust.
    out += "\nCLASSE: ";
    out += class_designation(s.I_total, f.Fd_medio);
    out += '\n';

    // 7. Totals and averages.
    out += '\n';
    result_line(out, "Tempo de queima total (s)     = ", f.tempo);
    result_line(out, "Tempo de despressurização (s) = ", f.t_depress);
    result_line(out, "Empuxo médio (N)              = ", f.Fd_medio);
    result_line(out, "Empuxo máximo (N)             = ", s.Fd_max);
    result_line(out, "Impulso total (N.s)           = ", s.I_total);
    result_line(out, "Pressão média (bar)           = ", f.p_medio);
    result_line(out, "Pressão máxima (bar)          = ", f.p_max);
    result_line(out, "Impulso específico (s)        = ", f.Is_med);
    result_line(out, "Velocidade de ejeção efetiva média (m/s)  = ", f.Ve_med);
    out += '\n';
    out += "     ";
    out += latin1(":: Parâmetros baseados na massa de propelente embarcada (real) :: ");
    out += '\n';
    result_line(out, "Impulso específico (s)        = ", f.Is_real);
    result_line(out, "Velocidade de ejeção efetiva média (m/s)  = ", f.Ve_real);
    return out;
}

write_result write_summary_report(const case_input& c, const run_summary& s) {
    return write_file("./output/" + stem_of(c.titulo) + "_resultados.txt", summary_text(c, s));
}

#include "model/case_vocabulary.h"

#include <charconv>
#include <cmath>

namespace {

constexpr uint16_t port_grains = grain_bit(1) | grain_bit(2) | grain_bit(3) | grain_bit(4) | grain_bit(5) | grain_bit(6)
                                 | grain_bit(7) | grain_bit(11);   // Di: the core, or the free volume of 1 and 5
constexpr uint16_t cone_grains = grain_bit(8) | grain_bit(9) | grain_bit(10);
constexpr uint16_t segment_grains = grain_bit(3) | grain_bit(5) | grain_bit(6) | grain_bit(7) | grain_bit(9);

using vt = value_type;
using vc = value_condition;
using fs = form_section;

// Lengths: below 2 mm or above 2 m a length is almost always in another
// unit; a throat below 0.5 mm likewise.
constexpr plausible_range length_range{0.002, 2.0};
constexpr plausible_range throat_range{0.0005, 2.0};
constexpr plausible_range no_range{};

const char* const grain_choices[] = {"1 cilíndrico, queima cigarro", "2 tubular, queima interna",
                                     "3 tubular, toda a superfície", "4 taxa de ativação constante",
                                     "5 cilíndrico, externa + coroas", "6 tubular, coroas desinibidas",
                                     "7 tubular, uma coroa desinibida", "8 tronco de cone, coroas inibidas",
                                     "9 tronco de cone, coroas desinibidas", "10 tronco de cone + parte cilíndrica",
                                     "11 tubular com faces planas", nullptr};
const char* const prop_choices[] = {"0 KNSu 65/35", "1 Pólvora Bandeirante (150/50/20)", "2 KNSu 60/40", "3 KNSu 70/30",
                                    nullptr};
const char* const table_choices[] = {"0 lei única", "1 tabela_pq.txt", nullptr};
const char* const expansion_choices[] = {"0 até a garganta", "1 ótima", "2 até diâmetro conhecido", nullptr};

// clang-format off
const case_value values[case_value_count] = {
    {"titulo", 1, vt::text, nullptr, nullptr, &case_input::titulo, "", "",
     "Titulo (At\xE9 128 caracteres)", "Título", every_grain, vc::always, false, fs::nozzle, no_range},
    {"Dt", 2, vt::real, &case_input::Dt, nullptr, nullptr, "m", "m",
     "Di\xE2metro da garganta (m)", "Diâmetro da garganta", every_grain, vc::always, true, fs::nozzle, throat_range},
    {"De", 3, vt::real, &case_input::De, nullptr, nullptr, "m", "m",
     "Di\xE2metro externo do gr\xE3o (m)", "Diâmetro externo do grão", every_grain, vc::always, true, fs::grain, length_range},
    {"Di", 4, vt::real, &case_input::Di, nullptr, nullptr, "m", "m",
     "Di\xE2metro da alma do gr\xE3o (m)", "Diâmetro da alma do grão", port_grains, vc::always, true, fs::grain, length_range},
    {"L", 5, vt::real, &case_input::L, nullptr, nullptr, "m", "m",
     "Comprimento do gr\xE3o (m)", "Comprimento do grão", every_grain, vc::always, true, fs::grain, length_range},
    {"grao", 6, vt::integer, nullptr, &case_input::grao, nullptr, "", "",
     "grao 1 a 11", "Tipo de grão", every_grain, vc::always, true, fs::grain, no_range, grain_choices, 1},
    {"freq", 7, vt::integer, nullptr, &case_input::freq, nullptr, "passos", "passos",
     "P/ grao tipo 4: Frequencia para criacao da animacao gif (freq = 0 para desabilitar)",
     "Frequência dos quadros da animação", grain_bit(4), vc::always, true, fs::grain, no_range},
    {"v_ativ", 8, vt::real, &case_input::v_ativ, nullptr, nullptr, "m/s", "m/s",
     "P/ grao tipo 4: Taxa de ativa\xE7\xE3o do gr\xE3o-propelente (m/s)", "Taxa de ativação do grão",
     grain_bit(4), vc::always, true, fs::grain, no_range},
    {"D1", 9, vt::real, &case_input::D1, nullptr, nullptr, "m", "m",
     "P/ grao tipo 8 ou 9: Di\xE2metro 1 do tronco de cone", "Diâmetro 1 do tronco de cone", cone_grains, vc::always,
     true, fs::grain, length_range},
    {"D2", 10, vt::real, &case_input::D2, nullptr, nullptr, "m", "m",
     "P/ grao tipo 8 ou 9: Di\xE2metro 2 do tronco de cone", "Diâmetro 2 do tronco de cone", cone_grains, vc::always,
     true, fs::grain, length_range},
    {"Lc", 11, vt::real, &case_input::Lc, nullptr, nullptr, "m", "m",
     "P/ grao tipo 10: comprimento da parte cilindrica (m)", "Comprimento da parte cilíndrica", grain_bit(10),
     vc::always, true, fs::grain, length_range},
    {"rho", 12, vt::real, &case_input::rho, nullptr, nullptr, "kg/m3", "kg/m3",
     "Massa espec\xED" "fica do propelente antes da queima(kg/m3)", "Massa específica do propelente", every_grain,
     vc::always, true, fs::propellant, {500, 5000}},
    {"a", 13, vt::real, &case_input::a, nullptr, nullptr, "m/s/Pa^n", "m/s/Pa^n",
     "a = m/s/Pa, Par\xE2metros da taxa de queima do propelente r=a*p^n", "Coeficiente da taxa de queima",
     every_grain, vc::no_burn_rate_table, true, fs::burn_rate, no_range},
    {"n", 14, vt::real, &case_input::n, nullptr, nullptr, "", "",
     "n = adim, Par\xE2metros da taxa de queima do propelente r=a*p^n", "Expoente da taxa de queima", every_grain,
     vc::no_burn_rate_table, true, fs::burn_rate, no_range},
    {"Patm", 15, vt::real, &case_input::Patm, nullptr, nullptr, "Pa", "Pa",
     "Press\xE3o atmosf\xE9rica (Pa)", "Pressão atmosférica", every_grain, vc::always, true, fs::numerics, no_range},
    {"dt", 16, vt::real, &case_input::dt, nullptr, nullptr, "s", "s",
     "Passo de tempo (s)", "Passo de tempo", every_grain, vc::always, true, fs::numerics, {0, 0.1}},
    {"max_passos", 17, vt::integer, nullptr, &case_input::max_passos, nullptr, "", "",
     "Numero m\xE1ximo de passos no tempo", "Número máximo de passos", every_grain, vc::always, true, fs::numerics, no_range},
    {"max_iter", 18, vt::integer, nullptr, &case_input::max_iter, nullptr, "", "",
     "Numero m\xE1ximo de itera\xE7\xF5" "es para o ponto do calculado", "Número máximo de iterações", every_grain,
     vc::always, true, fs::numerics, no_range},
    // The pressure step of the iteration (Pa), the Newton step of the exit
    // Mach number in expansion mode 2, and for grain type 5 the burn-out
    // area (m2).
    {"tol", 19, vt::real, &case_input::tol, nullptr, nullptr, "Pa; Mach number (expansion 2); m2 (grain type 5)", "Pa",
     "Toler\xE2ncia para cada ponto calculado", "Tolerância", every_grain, vc::always, true, fs::numerics, no_range},
    {"relax", 20, vt::real, &case_input::relax, nullptr, nullptr, "", "",
     "relax  = Fator de relaxamento do metodo da bisse\xE7\xE3o", "Fator de relaxamento", every_grain, vc::always, true,
     fs::numerics, no_range},
    {"ho", 21, vt::real, &case_input::ho, nullptr, nullptr, "Pa", "Pa",
     "ho  = Passo inicial do chute", "Passo inicial do chute", every_grain, vc::always, true, fs::numerics, no_range},
    {"Cd", 22, vt::real, &case_input::Cd, nullptr, nullptr, "", "",
     "Cd = Coeficiente de Descarga", "Coeficiente de descarga", every_grain, vc::always, true, fs::nozzle, no_range},
    {"Et", 23, vt::real, &case_input::Et, nullptr, nullptr, "", "",
     "Et = Efici\xEAncia da temperatura adiab\xE1tica de chama", "Eficiência da temperatura de chama", every_grain,
     vc::always, true, fs::propellant, no_range},
    {"tab_pq", 24, vt::integer, nullptr, &case_input::tab_pq, nullptr, "", "",
     "tab_pq = 0: N\xE3o usa tabela dos par\xE2metros da taxa de queima, 1: usa", "Tabela da taxa de queima",
     every_grain, vc::always, true, fs::burn_rate, no_range, table_choices, 0},
    {"prop", 25, vt::integer, nullptr, &case_input::prop, nullptr, "", "",
     "prop: 0=KNSu 65/35, 1=Polvora Bandeirante (150/50/20), 2=KNSu 60/40, 3=KNSu 70/30", "Propelente",
     every_grain, vc::no_propellant_file, true, fs::propellant, no_range, prop_choices, 0},
    {"expansion", 26, vt::integer, nullptr, &case_input::expansion, nullptr, "", "",
     "expansion: 0: At\xE9 a garganta, 1: \xD3tima, 2: At\xE9 di\xE2metro conhecido", "Expansão no bocal", every_grain,
     vc::always, true, fs::nozzle, no_range, expansion_choices, 0},
    {"Ds", 26, vt::real, &case_input::Ds, nullptr, nullptr, "m", "m",
     "expansion: 0: At\xE9 a garganta, 1: \xD3tima, 2: At\xE9 di\xE2metro conhecido (a direita) (m)",
     "Diâmetro de saída", every_grain, vc::expansion_2, true, fs::nozzle, length_range},
};
// clang-format on

const char* const solver_words[] = {"relaxed", "bracketed", nullptr};
const char* const condensed_words[] = {"inert", "flowing", nullptr};

const setting_part solver_parts[] = {{"solver", part_kind::word, "", "Método da pressão", false, false, solver_words}};
const setting_part segments_parts[] = {
    {"segments", part_kind::integer, "", "Número de segmentos", true, false},
    {"segment_gap", part_kind::real, "m", "Folga entre segmentos", true, true},
};
const setting_part condensed_parts[] = {
    {"condensed", part_kind::word, "", "Produtos condensados", false, false, condensed_words}};
const setting_part propellant_parts[] = {{"propellant", part_kind::text, "", "Arquivo de propelente", false, false}};
const setting_part strict_parts[] = {{"strict", part_kind::flag, "", "Modo estrito", false, false}};
const setting_part casing_parts[] = {
    {"casing_rating", part_kind::real, "bar", "Pressão de serviço do invólucro", false, false},
    {"casing_safety_factor", part_kind::real, "", "Fator de segurança do invólucro", false, true},
};

// The physics settings beyond the one-zone model. Each part's value, read
// back, says in `on` whether the case carries the setting.
const setting_part grain_temperature_parts[] = {
    {"T_I", part_kind::real, "C", "Temperatura do grão", true, false, nullptr, true},
    {"T_REF", part_kind::real, "C", "Temperatura de referência", true, false, nullptr, true},
    {"sigma_p", part_kind::real, "1/K", "Sensibilidade à temperatura sigma_p", true, false, nullptr, true},
};
const setting_part divergence_parts[] = {
    {"half_angle", part_kind::real, "deg", "Semi-ângulo do divergente", true, false}};
const setting_part throat_erosion_parts[] = {
    {"erosion_rate", part_kind::real, "m/s", "Erosão da garganta, taxa radial", true, false},
    {"erosion_p_ref", part_kind::real, "Pa", "Pressão de referência da erosão", true, true, nullptr, true},
};
const setting_part stations_parts[] = {{"stations", part_kind::integer, "", "Estações axiais por segmento", true, false}};
const setting_part ignition_parts[] = {
    {"t_ign", part_kind::real, "s", "Retardo de ignição", true, false, nullptr, true},
    {"v_spread", part_kind::real, "m/s", "Velocidade de propagação da chama", true, false, nullptr, true},
    {"m_ign", part_kind::real, "kg", "Massa de gás do ignitor", true, true, nullptr, true},
};
const setting_part erosive_parts[] = {
    {"alpha", part_kind::real, "SI", "Queima erosiva, alfa", true, false},
    {"beta", part_kind::real, "", "Queima erosiva, beta", true, false, nullptr, true},
};

// The tubes and the cones, whose port runs along the axis: the grain types
// with axial stations.
constexpr uint16_t station_grains =
    grain_bit(2) | grain_bit(3) | grain_bit(6) | grain_bit(7) | grain_bit(11) | cone_grains;

const case_setting settings[] = {
    {setting_id::solver, "solver", "+solver relaxed | bracketed", "how each step's pressure is solved",
     "Método da pressão", fs::numerics, every_grain, solver_parts},
    {setting_id::segments, "segments", "+segments N [gap]", "N equal grain segments, gap in m", "Segmentos",
     fs::grain, segment_grains, segments_parts},
    {setting_id::condensed, "condensed", "+condensed inert | flowing",
     "the condensed products taken out of the gas, or flowing with it", "Produtos condensados", fs::propellant,
     every_grain, condensed_parts},
    {setting_id::propellant, "propellant", "+propellant FILE", "gas properties from a propellant file",
     "Arquivo de propelente", fs::propellant, every_grain, propellant_parts},
    {setting_id::strict, "strict", "+strict", "refuse values that cannot be simulated", "Modo estrito", fs::numerics,
     every_grain, strict_parts},
    {setting_id::grain_temperature, "grain_temperature", "+grain_temperature T_I T_REF SIGMA_P",
     "the burn rate at the grain's temperature, r = a exp(sigma_p (T_I - T_REF)) p^n (degrees C, 1/K)",
     "Temperatura do grão", fs::burn_rate, every_grain, grain_temperature_parts},
    {setting_id::divergence, "divergence", "+divergence HALF_ANGLE",
     "the momentum thrust of a conical divergent times (1 + cos alpha)/2 (degrees)", "Divergência do bocal",
     fs::nozzle, every_grain, divergence_parts},
    {setting_id::throat_erosion, "throat_erosion", "+throat_erosion RATE [P_REF]",
     "the throat wall recedes at RATE (m/s), times p/P_REF (Pa) when given", "Erosão da garganta", fs::nozzle,
     every_grain, throat_erosion_parts},
    {setting_id::stations, "stations", "+stations N", "N axial stations per segment", "Estações axiais", fs::grain,
     station_grains, stations_parts},
    {setting_id::ignition, "ignition", "+ignition T_IGN V_SPREAD [M_IGN]",
     "nothing burns before T_IGN (s), the flame spreads at V_SPREAD (m/s), M_IGN kg of igniter gas",
     "Ignição e propagação da chama", fs::grain, station_grains, ignition_parts},
    {setting_id::erosive, "erosive", "+erosive ALPHA [BETA]",
     "Lenoir-Robillard erosive burning at each station (alpha SI, beta 53 unless given)", "Queima erosiva",
     fs::grain, station_grains, erosive_parts},
    {setting_id::casing_rating, "casing_rating", "+casing_rating PRESSURE_BAR [SAFETY_FACTOR]",
     "the casing's rated pressure (bar) and safety factor (1.5): a higher peak over the factor is exit status 3",
     "Pressão de serviço do invólucro", fs::numerics, every_grain, casing_parts},
};

const run_figure figures[] = {
    {"I_total", "N.s", figure_form::fixed_15_4, "Impulso total", "total impulse"},
    {"F_avg", "N", figure_form::fixed_15_4, "Empuxo médio", "average thrust"},
    {"F_max", "N", figure_form::fixed_15_4, "Empuxo máximo", "peak thrust"},
    {"p_max", "bar", figure_form::fixed_15_4, "Pressão máxima", "peak pressure"},
    {"p_avg", "bar", figure_form::fixed_15_4, "Pressão média", "average pressure"},
    {"t_burn", "s", figure_form::fixed_15_4, "Tempo de queima do grão", "burn time"},
    {"t_total", "s", figure_form::fixed_15_4, "Tempo de queima total", "total time"},
    {"t_depress", "s", figure_form::fixed_15_4, "Tempo de despressurização", "blowdown time"},
    {"Isp", "s", figure_form::fixed_15_4, "Impulso específico", "specific impulse of the ejected gas"},
    {"Isp_real", "s", figure_form::fixed_15_4, "Impulso específico, massa embarcada",
     "specific impulse of the embarked propellant"},
    {"class", "", figure_form::number, "Classe", "class"},
    {"Kn_first", "", figure_form::number, "Kn no primeiro passo", "Kn at the first step"},
    {"Kn_peak", "", figure_form::number, "Kn máximo", "peak Kn"},
    {"port_to_throat", "", figure_form::number, "Área da porta / área da garganta, inicial",
     "initial port to throat area ratio"},
    {"G_peak", "kg/(m2.s)", figure_form::number, "Fluxo de massa máximo na porta", "peak mass flux"},
    {"eps_peak", "", figure_form::number, "Razão de expansão ótima na pressão máxima",
     "optimum expansion ratio at peak pressure"},
    {"Ds_peak", "m", figure_form::number, "Diâmetro de saída ótimo na pressão máxima",
     "optimum exit diameter at peak pressure"},
    {"c_star", "m/s", figure_form::number, "Velocidade característica c*", "characteristic velocity c*"},
    {"Cf_avg", "", figure_form::number, "Coeficiente de empuxo médio", "average thrust coefficient"},
    {"loading", "", figure_form::number, "Carregamento volumétrico", "volumetric loading"},
    {"m_prop", "kg", figure_form::number, "Massa total embarcada de propelente", "propellant mass"},
    {"health", "", figure_form::number, "Saúde da simulação", "run health"},
};

std::string shortest(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

const char* section_label_pt(form_section s) {
    switch (s) {
    case form_section::nozzle: return "Bocal";
    case form_section::grain: return "Grão";
    case form_section::propellant: return "Propelente";
    case form_section::burn_rate: return "Taxa de queima";
    case form_section::numerics: return "Ajustes numéricos";
    }
    return "";
}

const char* section_key(form_section s) {
    switch (s) {
    case form_section::nozzle: return "nozzle";
    case form_section::grain: return "grain";
    case form_section::propellant: return "propellant";
    case form_section::burn_rate: return "burn_rate";
    case form_section::numerics: return "numerics";
    }
    return "";
}

std::span<const case_value> case_values() { return values; }

const case_value* find_case_value(std::string_view name) {
    for (const case_value& v : values)
        if (name == v.name) return &v;
    return nullptr;
}

const case_value* case_value_on_line(int line) {
    if (line < 1 || line > 26) return nullptr;
    return &values[line - 1];
}

bool value_is_used(const case_value& v, const case_input& c) {
    if (v.grains != every_grain && (c.grao < 1 || c.grao > 11 || (v.grains & grain_bit(c.grao)) == 0)) return false;
    switch (v.condition) {
    case value_condition::always: return true;
    case value_condition::no_burn_rate_table: return c.tab_pq != 1;
    case value_condition::no_propellant_file: return c.propellant.file.empty();
    case value_condition::expansion_2: return c.expansion == 2;
    }
    return true;
}

std::string shown_unit(const case_value& v, const case_input& c) {
    if (v.real == &case_input::tol && c.grao == 5) return "Pa, m2";
    return v.unit;
}

double value_of(const case_value& v, const case_input& c) {
    if (v.real) return c.*v.real;
    if (v.integer) return c.*v.integer;
    return 0;
}

void set_value(const case_value& v, case_input& c, double x) {
    if (v.real) c.*v.real = x;
    else if (v.integer) c.*v.integer = static_cast<int32_t>(x);
}

plausible_range plausible_burn_rate_at_1_bar() { return {0.5e-3, 100e-3}; }


std::span<const case_setting> case_settings() { return settings; }

const case_setting* find_setting(std::string_view name) {
    for (const case_setting& s : settings)
        if (name == s.name) return &s;
    return nullptr;
}

const case_setting& setting_row(setting_id id) {
    for (const case_setting& s : settings)
        if (s.id == id) return s;
    return settings[0];
}

part_value get_part(const case_input& c, setting_id id, std::size_t part) {
    part_value v;
    switch (id) {
    case setting_id::solver: v.number = c.solver == solver_kind::bracketed ? 1 : 0; break;
    case setting_id::segments: v.number = part == 0 ? static_cast<double>(c.segments) : c.segment_gap; break;
    case setting_id::condensed: v.number = c.condensed == condensed_mode::flowing ? 1 : 0; break;
    case setting_id::propellant: v.text = c.propellant.file; break;
    case setting_id::strict: v.on = c.strict; break;
    case setting_id::grain_temperature:
        v.number = part == 0 ? c.T_grain : (part == 1 ? c.T_ref : c.sigma_p);
        v.on = c.grain_temperature;
        break;
    case setting_id::divergence:
        v.number = c.half_angle;
        v.on = c.divergence;
        break;
    case setting_id::throat_erosion:
        v.number = part == 0 ? c.erosion_rate : c.erosion_p_ref;
        v.on = c.throat_erosion;
        break;
    case setting_id::stations:
        v.number = static_cast<double>(c.stations);
        v.on = c.stations != 1;
        break;
    case setting_id::ignition:
        v.number = part == 0 ? c.t_ign : (part == 1 ? c.v_spread : c.m_ign);
        v.on = c.ignition;
        break;
    case setting_id::erosive:
        v.number = part == 0 ? c.erosive_alpha : c.erosive_beta;
        v.on = c.erosive;
        break;
    case setting_id::casing_rating: v.number = part == 0 ? c.casing_rating_bar : c.casing_safety_factor; break;
    }
    return v;
}

void set_part(case_input& c, setting_id id, std::size_t part, const part_value& v) {
    switch (id) {
    case setting_id::solver: c.solver = v.number == 1 ? solver_kind::bracketed : solver_kind::relaxed; break;
    case setting_id::segments:
        if (part == 0) c.segments = static_cast<int32_t>(v.number);
        else c.segment_gap = v.number;
        break;
    case setting_id::condensed: c.condensed = v.number == 1 ? condensed_mode::flowing : condensed_mode::inert; break;
    case setting_id::propellant: c.propellant.file = v.text; break;
    case setting_id::strict: c.strict = v.on; break;
    // A physics setting's value given: the case carries the setting.
    case setting_id::grain_temperature:
        (part == 0 ? c.T_grain : (part == 1 ? c.T_ref : c.sigma_p)) = v.number;
        c.grain_temperature = true;
        break;
    case setting_id::divergence:
        c.half_angle = v.number;
        c.divergence = true;
        break;
    case setting_id::throat_erosion:
        (part == 0 ? c.erosion_rate : c.erosion_p_ref) = v.number;
        c.throat_erosion = true;
        break;
    case setting_id::stations: c.stations = static_cast<int32_t>(v.number); break;
    case setting_id::ignition:
        (part == 0 ? c.t_ign : (part == 1 ? c.v_spread : c.m_ign)) = v.number;
        c.ignition = true;
        break;
    case setting_id::erosive:
        (part == 0 ? c.erosive_alpha : c.erosive_beta) = v.number;
        c.erosive = true;
        break;
    case setting_id::casing_rating:
        if (part == 0) c.casing_rating_bar = v.number;
        else c.casing_safety_factor = v.number;
        break;
    }
}

std::string setting_text(const case_input& c, setting_id id) {
    const case_setting& s = setting_row(id);
    std::string out;
    for (std::size_t k = 0; k < s.parts.size(); ++k) {
        const setting_part& p = s.parts[k];
        const part_value v = get_part(c, id, k);
        std::string t;
        switch (p.kind) {
        case part_kind::word: t = p.words[static_cast<std::size_t>(v.number)]; break;
        case part_kind::integer: t = std::to_string(static_cast<int64_t>(v.number)); break;
        case part_kind::real: t = shortest(v.number); break;
        case part_kind::text:
            // A path with blanks is written between apostrophes, an apostrophe inside doubled.
            if (v.text.find_first_of(" \t") == std::string::npos) {
                t = v.text;
            } else {
                t = "'";
                for (const char ch : v.text) {
                    t += ch;
                    if (ch == '\'') t += '\'';
                }
                t += "'";
            }
            break;
        case part_kind::flag: break;
        }
        if (p.optional && k + 1 == s.parts.size() && v.number == 0) break;
        if (!out.empty() && !t.empty()) out += ' ';
        out += t;
    }
    return out;
}

bool setting_is_default(const case_input& c, setting_id id) {
    static const case_input none;
    const case_setting& s = setting_row(id);
    for (std::size_t k = 0; k < s.parts.size(); ++k) {
        const part_value a = get_part(c, id, k), b = get_part(none, id, k);
        if (a.number != b.number || a.text != b.text || a.on != b.on) return false;
    }
    return true;
}

std::span<const run_figure> run_figures() { return figures; }

const run_figure& figure_row(std::string_view key) {
    for (const run_figure& f : figures)
        if (key == f.key) return f;
    return figures[0];
}

std::string figure_label(const run_figure& f, bool english) {
    std::string s = english ? f.label_en : f.label_pt;
    // The Portuguese reports write a ratio's unit "adim."; the English labels leave it out.
    const std::string unit = f.unit[0] != '\0' ? f.unit : (english ? "" : "adim.");
    if (!unit.empty()) s += " (" + unit + ")";
    return s;
}

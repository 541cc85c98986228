// Lines "label = value": the labels in Portuguese, written here in UTF-8 and
// turned into the ISO-8859-1 bytes of the file, padded to one width; values
// in the E 15.4 form of the results table.
#include "report/design_report.h"

#include <charconv>
#include <cmath>

#include "report/console.h"
#include "report/number_text.h"
#include "report/summary.h"

namespace {

// Counted in ISO-8859-1 bytes, one for each character, so accented labels line up with plain ones.
constexpr std::size_t label_width = 56;

// Converts the label but not the text: a caller whose text has accents must pass it through
// latin1() first, and text already converted must not be converted again. A label longer than
// label_width is kept whole, which moves its "=" to the right.
void text_line(std::string& out, const char* utf8_label, const std::string& text) {
    std::string label = latin1(utf8_label);
    if (label.size() < label_width) label.append(label_width - label.size(), ' ');
    out += label;
    out += "= ";
    out += text;
    out += '\n';
}

void line(std::string& out, const char* utf8_label, double v) { text_line(out, utf8_label, e_form(v, 15, 4)); }

// With +condensed flowing, the mode in a line of its own: the ejected mass,
// and with it c* and Cf, are then those of the whole mixture. Inert runs
// have no such line.
void condensed_line(std::string& out, const case_input& c) {
    if (c.condensed != condensed_mode::flowing) return;
    text_line(out, "Produtos condensados",
              latin1("escoam com o gás, em equilíbrio (+condensed flowing); c* e Cf da mistura"));
}

// The physics settings in use, each with its figures; nothing when none is.
void physics_lines(std::string& out, const case_input& c, const design_figures& f) {
    // The heading and the blocks below appear only when stations are in use or one of the three
    // other settings is on. The ignition and erosive blocks have no test of their own here, so
    // they depend on uses_stations or on one of those settings.
    const bool stations = uses_stations(c);
    if (!c.grain_temperature && !c.divergence && !c.throat_erosion && !stations) return;
    out += latin1("Física além do modelo de uma zona:\n");
    if (stations) {
        // The same figure gets another label with several segments, because the stations are then
        // counted for one segment and not for the whole grain.
        line(out, c.segments > 1 ? "Estações axiais por segmento" : "Estações axiais do grão", static_cast<double>(c.stations));
    }
    if (c.ignition) {
        line(out, "Retardo de ignição (s)", c.t_ign);
        line(out, "Velocidade de propagação da chama (m/s)", c.v_spread);
        line(out, "Massa de gás do ignitor (kg)", c.m_ign);
        // NaN marks a grain that was never completely lit; the word "nunca" takes the place of a
        // number in that case.
        if (std::isnan(f.t_all_lit)) text_line(out, "Tempo em que todo o grão está aceso (s)", latin1("nunca"));
        else line(out, "Tempo em que todo o grão está aceso (s)", f.t_all_lit);
    }
    if (c.erosive) {
        line(out, "Queima erosiva, alfa (SI)", c.erosive_alpha);
        line(out, "Queima erosiva, beta (adim.)", c.erosive_beta);
        // Stored in m/s and shown in mm/s: 0.012 becomes 12.
        line(out, "Taxa de queima máxima numa estação (mm/s)", 1000 * f.st_r_peak);
        line(out, "Tempo da taxa máxima (s)", f.t_st_r_peak);
        line(out, "Fluxo de massa máximo numa estação (kg/(m2.s))", f.st_G_peak);
        // Above 1 the flux at a station passes the reference. The label rounds the constant, which
        // is 1406.14, so the ratio differs slightly from a division by 1406.
        line(out, "Fluxo máximo / referência de 1406 kg/(m2.s) (adim.)", f.st_G_peak / mass_flux_reference);
        line(out, "Posição do fluxo máximo, da cabeça (m)", f.z_st_G_peak);
        line(out, "Tempo do fluxo máximo numa estação (s)", f.t_st_G_peak);
    }
    if (c.grain_temperature) {
        line(out, "Temperatura do grão (°C)", c.T_grain);
        line(out, "Temperatura de referência (°C)", c.T_ref);
        line(out, "Sensibilidade da taxa de queima sigma_p (1/K)", c.sigma_p);
        line(out, "Fator da taxa exp(sigma_p (T_I - T_REF)) (adim.)", f.temperature_factor);
    }
    if (c.divergence) {
        line(out, "Semi-ângulo do divergente (graus)", c.half_angle);
        // Lambda is taken from the figures, not computed again here. By the formula in the label,
        // a half angle of 15 degrees gives about 0.983.
        line(out, "Fator de divergência (1 + cos alfa)/2 (adim.)", f.lambda);
    }
    if (c.throat_erosion) {
        line(out, "Erosão da garganta, taxa radial (m/s)", c.erosion_rate);
        // A reference pressure of zero or less gets no line, so the report shows the radial rate
        // alone.
        if (c.erosion_p_ref > 0) line(out, "Pressão de referência da erosão (Pa)", c.erosion_p_ref);
        line(out, "Diâmetro da garganta inicial (m)", f.Dt_start);
        line(out, "Diâmetro da garganta final (m)", f.Dt_final);
        line(out, "Kn no último passo da queima (adim.)", f.Kn_last);
    }
    out += '\n';
}

}  // namespace

std::string mass_flux_note(const design_figures& f) {
    // With erosive burning on, the sentence that the model leaves it out would be false, so there
    // is no note. The negated comparison also turns away a NaN peak, which a plain "<=" test would
    // let through.
    if (!f.has_port || f.erosive || !(f.G_peak > mass_flux_reference)) return {};
    auto fixed = [](double v, int decimals) {
        // In fixed notation the largest double has 309 digits before the point, so 400 characters
        // hold any finite value with the few decimals asked for here.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        return std::string(buf, r.ptr);
    };
    return "the peak port mass flux, " + fixed(f.G_peak, 0) + " kg/(m2.s) at " + fixed(f.t_G_peak, 3) + " s"
           + ", is above the reference of 1406 kg/(m2.s) (2 lb/(in2.s)); erosive burning, which the model leaves out, may"
             " set in and raise the pressure early in the burn";
}

std::string casing_warning(const casing_check& k) {
    // Relies on the `over` flag already set in the check and compares no pressures again, so this
    // warning and the casing line of the report agree.
    if (!k.rated || !k.over) return {};
    // Pressures to a hundredth of a bar; the rating and the factor as the case gives them.
    auto bar = [](double v) {
        // fixed_form pads to 40 characters; the leading blanks are cut so that the number fits
        // into the sentence.
        const std::string t = fixed_form(v, 40, 2);
        return t.substr(t.find_first_not_of(' '));
    };
    return "casing: the peak pressure of " + bar(k.peak_bar) + " bar is above the casing's rating of " +
           free_form(k.rating_bar) + " bar divided by the safety factor " + free_form(k.factor) + " (" +
           bar(k.allowed_bar) + " bar)";
}

// Builds the whole report in memory and touches no file. Pieces with accents go through latin1()
// one by one, while the title, the propellant's names and the health lines are added as they
// stand. The sections for segments, port, physics and casing are left out when they do not apply;
// the others appear in each report.
std::string design_report_text(const case_input& c, const run_summary& s, const run_health& h,
                               const design_figures& f, const std::vector<health_warning>& warnings) {
    std::string out;
    out += "::: RELATORIO DE PROJETO :::\n\n";
    out += latin1("Título: ") + stem_of(c.titulo) + "\n\n";

    // A single segment with a gap other than zero still gets this section, so that the gap given
    // in the case is visible.
    if (c.segments != 1 || c.segment_gap != 0) {
        out += latin1("Grão segmentado:\n");
        line(out, "Número de segmentos", static_cast<double>(c.segments));
        line(out, "Espaço entre segmentos (m)", c.segment_gap);
        // L is the length of the propellant in all segments together, without the gaps: 0.6 m in 3
        // segments gives 0.2 m each. The division needs a segment count other than zero.
        line(out, "Comprimento de um segmento (m)", c.L / static_cast<double>(c.segments));
        out += '\n';
    }

    out += "Kn = Ab/At:\n";
    line(out, "Kn no primeiro passo (adim.)", f.Kn_first);
    line(out, "Kn máximo (adim.)", f.Kn_peak);
    line(out, "Tempo do Kn máximo (s)", f.t_Kn_peak);
    out += '\n';

    if (f.has_port) {
        out += c.segments > 1 ? latin1("Porta (de um segmento):\n") : latin1("Porta:\n");
        line(out, "Área da porta / área da garganta, inicial (adim.)", f.port_to_throat);
        line(out, "Fluxo de massa máximo na porta (kg/(m2.s))", f.G_peak);
        line(out, "Fluxo de massa de referência, 2 lb/(in2.s) (kg/(m2.s))", mass_flux_reference);
        line(out, "Tempo do fluxo de massa máximo (s)", f.t_G_peak);
        out += '\n';
    }

    physics_lines(out, c, f);

    out += latin1("Expansão ótima até Patm:\n");
    // Pascal to bar: 6000000 Pa is shown as 60. The mean pressure below is converted in the same
    // way.
    line(out, "Pressão máxima (bar)", f.p_peak / 100000);
    line(out, "Razão de expansão ótima na pressão máxima (adim.)", f.eps_peak);
    line(out, "Diâmetro de saída ótimo na pressão máxima (m)", f.Ds_peak);
    line(out, "Pressão média (bar)", f.p_avg / 100000);
    line(out, "Razão de expansão ótima na pressão média (adim.)", f.eps_avg);
    line(out, "Diâmetro de saída ótimo na pressão média (m)", f.Ds_avg);
    out += '\n';

    if (f.casing.rated) {
        out += latin1("Invólucro (+casing_rating):\n");
        line(out, "Pressão de serviço do invólucro (bar)", f.casing.rating_bar);
        line(out, "Fator de segurança exigido (adim.)", f.casing.factor);
        line(out, "Pressão máxima admissível (bar)", f.casing.allowed_bar);
        line(out, "Fator de segurança obtido (adim.)", f.casing.factor_reached);
        line(out, "Margem da pressão máxima até a admissível (%)", f.casing.margin_pct);
        text_line(out, "Situação do invólucro", latin1(f.casing.over ? "ACIMA da pressão admissível" : "dentro da pressão admissível"));
        out += '\n';
    }

    out += "Desempenho:\n";
    line(out, "Velocidade característica c* (m/s)", f.c_star);
    // The c* of the propellant file is printed beside the one of the run, so that the two can be
    // compared; without a table there is no such value and both lines are left out.
    if (f.has_table) {
        text_line(out, "Arquivo de propelente", c.propellant.file + " (" + c.propellant.nome + ")");
        line(out, "c* do propelente na pressão máxima (m/s)", f.c_star_table);
    }
    line(out, "Coeficiente de empuxo médio (adim.)", f.Cf_avg);
    line(out, "Volume de propelente (m3)", f.propellant_volume);
    line(out, "Volume do envelope do grão (m3)", f.envelope_volume);
    line(out, "Carregamento volumétrico (adim.)", f.loading);
    double lo = 0, hi = 0;
    // The bounds come back through lo and hi and are used only when the call returns true. The
    // text shows the lower bound as excluded and the upper one as included, so an impulse exactly
    // on a limit belongs to the class below it.
    if (impulse_class_bounds(s.I_total, lo, hi)) {
        text_line(out, "Classe de impulso", impulse_class(s.I_total) + " (" + free_form(lo) + " < I <= "
                                                 + free_form(hi) + " N.s)");
    } else {
        text_line(out, "Classe de impulso", "nenhuma (acima de 10200 N.s ou sem valor)");
    }
    out += '\n';

    if (c.solver == solver_kind::bracketed) {
        // The bracketed solver is the default of a case that does not choose.
        const std::string why = c.solver_given ? "+solver bracketed" : latin1("padrão");
        // The count tells how many steps were solved again because the relaxed iteration gave no
        // root. `why` already holds file bytes, so only the ending with an accent is converted
        // here.
        text_line(out, "Solucionador", std::string("relaxado, com intervalo nos passos sem raiz (") + why + "); "
                                           + std::to_string(h.resolved.count) + latin1(" passos resolvidos de novo"));
    } else {
        text_line(out, "Solucionador", "relaxado");
    }
    condensed_line(out, c);
    out += latin1("Saúde da simulação:\n");
    // These lines keep the "SAUDE: " prefix at the start of the line, which read_health_lines
    // needs to find them again in the finished report.
    out += health_lines(warnings);
    // The note has a prefix of its own, so read_health_lines skips it and it does not count as a
    // health warning.
    if (const std::string note = mass_flux_note(f); !note.empty()) out += "NOTA: fluxo_de_massa: " + note + "\n";
    return out;
}

// The stem gives the file its name, so two cases with the same stem share one report path. The
// result of write_file goes straight back to the caller, who has to look at it.
write_result write_design_report(const case_input& c, const run_summary& s, const run_health& h,
                                 const design_figures& f, const std::vector<health_warning>& warnings) {
    return write_file("./output/" + stem_of(c.titulo) + "_projeto.txt", design_report_text(c, s, h, f, warnings));
}

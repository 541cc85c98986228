#include "studio/case_json.h"

#include <cmath>
#include <limits>

#include "studio/json_text.h"

namespace {

using nlohmann::json;

struct real_member {
    const char* name;
    double case_input::*field;
};
struct integer_member {
    const char* name;
    int32_t case_input::*field;
};

const real_member reals[] = {
    {"Dt", &case_input::Dt},     {"De", &case_input::De},     {"Di", &case_input::Di},
    {"L", &case_input::L},       {"v_ativ", &case_input::v_ativ}, {"D1", &case_input::D1},
    {"D2", &case_input::D2},     {"Lc", &case_input::Lc},     {"rho", &case_input::rho},
    {"a", &case_input::a},       {"n", &case_input::n},       {"Patm", &case_input::Patm},
    {"dt", &case_input::dt},     {"tol", &case_input::tol},   {"relax", &case_input::relax},
    {"ho", &case_input::ho},     {"Cd", &case_input::Cd},     {"Et", &case_input::Et},
    {"Ds", &case_input::Ds},     {"segment_gap", &case_input::segment_gap},
};
const integer_member integers[] = {
    {"grao", &case_input::grao},           {"freq", &case_input::freq},
    {"max_passos", &case_input::max_passos}, {"max_iter", &case_input::max_iter},
    {"tab_pq", &case_input::tab_pq},       {"prop", &case_input::prop},
    {"expansion", &case_input::expansion}, {"segments", &case_input::segments},
};

bool real_of(const json& v, double& out) {
    if (v.is_number()) {
        out = v.get<double>();
        return true;
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "NaN") out = std::numeric_limits<double>::quiet_NaN();
        else if (s == "Infinity") out = std::numeric_limits<double>::infinity();
        else if (s == "-Infinity") out = -std::numeric_limits<double>::infinity();
        else return false;
        return true;
    }
    return false;
}

}  // namespace

json json_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    return v;
}

json case_to_json(const case_input& c) {
    json j = json::object();
    j["titulo"] = utf8_of_latin1(stem_of(c.titulo));
    for (const real_member& m : reals) j[m.name] = json_number(c.*m.field);
    for (const integer_member& m : integers) j[m.name] = c.*m.field;
    j["solver"] = c.solver == solver_kind::bracketed ? "bracketed" : "relaxed";
    j["condensed"] = c.condensed == condensed_mode::flowing ? "flowing" : "inert";
    j["propellant"] = utf8_of_latin1(c.propellant.file);
    j["strict"] = c.strict;
    return j;
}

bool case_from_json(const json& j, case_input& c, std::string& error) {
    if (!j.is_object()) {
        error = "the case must be a JSON object";
        return false;
    }
    for (const auto& [name, v] : j.items()) {
        bool known = false;
        for (const real_member& m : reals) {
            if (name != m.name) continue;
            known = true;
            if (!real_of(v, c.*m.field)) {
                error = "'" + name + "' must be a number, \"NaN\", \"Infinity\" or \"-Infinity\"";
                return false;
            }
        }
        for (const integer_member& m : integers) {
            if (name != m.name) continue;
            known = true;
            if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX
                || (v.is_number_unsigned() && v.get<uint64_t>() > INT32_MAX)) {
                error = "'" + name + "' must be a whole number within 32 bits";
                return false;
            }
            c.*m.field = static_cast<int32_t>(v.get<int64_t>());
        }
        if (known) continue;
        if (name == "titulo" || name == "propellant") {
            std::string text;
            if (!v.is_string() || !latin1_of_utf8(v.get_ref<const std::string&>(), text)) {
                error = "'" + name + "' must be a text of ISO-8859-1 characters";
                return false;
            }
            if (name == "titulo") {
                // The title is the first line of the case file: a line break
                // would push the value lines down.
                if (text.find_first_of("\r\n") != std::string::npos) {
                    error = "'titulo' must be one line";
                    return false;
                }
                if (text.size() > text_length) text.resize(text_length);
                c.titulo = text + std::string(text_length - text.size(), ' ');
            } else {
                c.propellant.file = text;
            }
        } else if (name == "solver") {
            if (v == "relaxed") c.solver = solver_kind::relaxed;
            else if (v == "bracketed") c.solver = solver_kind::bracketed;
            else {
                error = "'solver' must be \"relaxed\" or \"bracketed\"";
                return false;
            }
        } else if (name == "condensed") {
            if (v == "inert") c.condensed = condensed_mode::inert;
            else if (v == "flowing") c.condensed = condensed_mode::flowing;
            else {
                error = "'condensed' must be \"inert\" or \"flowing\"";
                return false;
            }
        } else if (name == "strict") {
            if (!v.is_boolean()) {
                error = "'strict' must be true or false";
                return false;
            }
            c.strict = v.get<bool>();
        } else {
            error = "unknown field '" + name + "'";
            return false;
        }
    }
    return true;
}

#include "studio/case_json.h"

#include <bit>
#include <cmath>
#include <limits>

#include "model/case_vocabulary.h"
#include "studio/json_text.h"

namespace {

using nlohmann::json;

// The setting part whose JSON member is `key`, or null.
struct part_ref {
    const case_setting* setting = nullptr;
    std::size_t index = 0;
};
part_ref part_of(std::string_view key) {
    for (const case_setting& st : case_settings())
        for (std::size_t k = 0; k < st.parts.size(); ++k)
            if (key == st.parts[k].key) return {&st, k};
    return {};
}

// "\"relaxed\" or \"bracketed\"": the words of a part for a message.
std::string word_list(const char* const* words) {
    std::string out;
    for (std::size_t i = 0; words[i] != nullptr; ++i) {
        if (i > 0) out += words[i + 1] == nullptr ? " or " : ", ";
        out += std::string("\"") + words[i] + "\"";
    }
    return out;
}

bool whole_32(const json& v) {
    return v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX
           && !(v.is_number_unsigned() && v.get<uint64_t>() > INT32_MAX);
}

const char* const real_message = "' must be a number, \"NaN\", \"Infinity\" or \"-Infinity\"";
const char* const whole_message = "' must be a whole number within 32 bits";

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

namespace {

json grains_json(uint16_t grains) {
    if (grains == every_grain) return "all";
    json out = json::array();
    for (int g = 1; g <= 11; ++g)
        if (grains & grain_bit(g)) out.push_back(g);
    return out;
}

const char* condition_word(value_condition c) {
    switch (c) {
    case value_condition::always: return "always";
    case value_condition::no_burn_rate_table: return "no_burn_rate_table";
    case value_condition::no_propellant_file: return "no_propellant_file";
    case value_condition::expansion_2: return "expansion_2";
    }
    return "always";
}

const char* type_word(value_type t) {
    switch (t) {
    case value_type::real: return "real";
    case value_type::integer: return "integer";
    case value_type::text: return "text";
    }
    return "text";
}

const char* kind_word(part_kind k) {
    switch (k) {
    case part_kind::word: return "word";
    case part_kind::integer: return "integer";
    case part_kind::real: return "real";
    case part_kind::text: return "text";
    case part_kind::flag: return "flag";
    }
    return "flag";
}

}  // namespace

json vocabulary_json() {
    json j = json::object();
    json sections = json::array();
    for (int k = 0; k < form_section_count; ++k) {
        const auto s = static_cast<form_section>(k);
        sections.push_back(json{{"key", section_key(s)}, {"label", section_label_pt(s)}});
    }
    j["sections"] = sections;
    json values = json::array();
    for (const case_value& v : case_values()) {
        json row{{"name", v.name},       {"line", v.line},          {"type", type_word(v.type)},
                 {"unit", v.unit},       {"si_unit", v.si_unit},    {"label", v.label_pt},
                 {"section", section_key(v.section)}, {"grains", grains_json(v.grains)},
                 {"condition", condition_word(v.condition)}, {"sweepable", v.sweepable}};
        if (v.choices != nullptr) {
            json choices = json::array();
            for (int i = 0; v.choices[i] != nullptr; ++i) choices.push_back(json{v.first_choice + i, v.choices[i]});
            row["choices"] = choices;
        }
        values.push_back(row);
    }
    j["values"] = values;
    json settings = json::array();
    for (const case_setting& st : case_settings()) {
        json parts = json::array();
        for (const setting_part& p : st.parts) {
            json part{{"key", p.key}, {"kind", kind_word(p.kind)}, {"unit", p.unit}, {"label", p.label_pt}};
            if (p.words != nullptr) {
                json words = json::array();
                for (int i = 0; p.words[i] != nullptr; ++i) words.push_back(p.words[i]);
                part["words"] = words;
            }
            parts.push_back(part);
        }
        settings.push_back(json{{"name", st.name}, {"form", st.form}, {"label", st.label_pt},
                                {"section", section_key(st.section)}, {"grains", grains_json(st.grains)},
                                {"parts", parts}});
    }
    j["settings"] = settings;
    return j;
}

json json_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    return v;
}

json case_to_json(const case_input& c) {
    json j = json::object();
    j["titulo"] = utf8_of_latin1(stem_of(c.titulo));
    for (const case_value& v : case_values()) {
        if (v.type == value_type::real) j[v.name] = json_number(c.*v.real);
        else if (v.type == value_type::integer) j[v.name] = c.*v.integer;
    }
    for (const case_setting& st : case_settings()) {
        for (std::size_t k = 0; k < st.parts.size(); ++k) {
            const setting_part& p = st.parts[k];
            const part_value v = get_part(c, st.id, k);
            switch (p.kind) {
            case part_kind::word: j[p.key] = p.words[static_cast<std::size_t>(v.number)]; break;
            case part_kind::integer: j[p.key] = static_cast<int32_t>(v.number); break;
            case part_kind::real: j[p.key] = json_number(v.number); break;
            case part_kind::text: j[p.key] = utf8_of_latin1(v.text); break;
            case part_kind::flag: j[p.key] = v.on; break;
            }
        }
    }
    return j;
}

bool case_from_json(const json& j, case_input& c, std::string& error) {
    if (!j.is_object()) {
        error = "the case must be a JSON object";
        return false;
    }
    for (const auto& [name, v] : j.items()) {
        if (name == "titulo") {
            std::string text;
            if (!v.is_string() || !latin1_of_utf8(v.get_ref<const std::string&>(), text)) {
                error = "'titulo' must be a text of ISO-8859-1 characters";
                return false;
            }
            // The title is the first line of the case file: a line break
            // would push the value lines down.
            if (text.find_first_of("\r\n") != std::string::npos) {
                error = "'titulo' must be one line";
                return false;
            }
            if (text.size() > text_length) text.resize(text_length);
            c.titulo = text + std::string(text_length - text.size(), ' ');
            continue;
        }
        if (const case_value* const row = find_case_value(name); row != nullptr && row->type != value_type::text) {
            if (row->type == value_type::real) {
                if (!real_of(v, c.*row->real)) {
                    error = "'" + name + real_message;
                    return false;
                }
            } else {
                if (!whole_32(v)) {
                    error = "'" + name + whole_message;
                    return false;
                }
                c.*row->integer = static_cast<int32_t>(v.get<int64_t>());
            }
            continue;
        }
        const part_ref ref = part_of(name);
        if (ref.setting == nullptr) {
            error = "unknown field '" + name + "'";
            return false;
        }
        const setting_part& p = ref.setting->parts[ref.index];
        part_value value;
        switch (p.kind) {
        case part_kind::word: {
            bool found = false;
            for (std::size_t i = 0; p.words[i] != nullptr && !found; ++i)
                if (v == p.words[i]) {
                    value.number = static_cast<double>(i);
                    found = true;
                }
            if (!found) {
                error = "'" + name + "' must be " + word_list(p.words);
                return false;
            }
            break;
        }
        case part_kind::integer:
            if (!whole_32(v)) {
                error = "'" + name + whole_message;
                return false;
            }
            value.number = static_cast<double>(v.get<int64_t>());
            break;
        case part_kind::real:
            if (!real_of(v, value.number)) {
                error = "'" + name + real_message;
                return false;
            }
            break;
        case part_kind::text:
            if (!v.is_string() || !latin1_of_utf8(v.get_ref<const std::string&>(), value.text)) {
                error = "'" + name + "' must be a text of ISO-8859-1 characters";
                return false;
            }
            break;
        case part_kind::flag:
            if (!v.is_boolean()) {
                error = "'" + name + "' must be true or false";
                return false;
            }
            value.on = v.get<bool>();
            break;
        }
        // A number the case already holds changes nothing: a page that sends
        // every value back does not turn on a physics setting the case does
        // not carry (its value given anew turns it on).
        if ((p.kind == part_kind::real || p.kind == part_kind::integer)
            && std::bit_cast<uint64_t>(get_part(c, ref.setting->id, ref.index).number) == std::bit_cast<uint64_t>(value.number))
            continue;
        set_part(c, ref.setting->id, ref.index, value);
    }
    return true;
}

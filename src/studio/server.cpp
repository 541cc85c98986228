#include "studio/server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "input/case_reader.h"
#include "input/case_tokens.h"
#include "input/file_bytes.h"
#include "input/strict_check.h"
#include "platform/platform.h"
#include "report/number_text.h"
#include "search/design_search.h"
#include "report/output_file.h"
#include "studio/case_json.h"
#include "studio/case_text.h"
#include "studio/json_text.h"
#include "studio/report_html.h"
#include "studio/results_json.h"
#include "studio/web_assets.h"

namespace {

using nlohmann::json;

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

studio_response answer(int status, const json& j) {
    studio_response r;
    r.status = status;
    r.body = dump(j);
    return r;
}

studio_response refusal(int status, const std::string& message_latin1) {
    return answer(status, json{{"error", utf8_of_latin1(message_latin1)}});
}

// A whole file of at most `most` bytes; false with `error` naming it.
bool read_small_file(const std::string& path, std::size_t most, std::string& out, std::string& error) {
    int err = 0;
    std::string refusal;
    switch (read_file_bytes(path, most, out, err, refusal)) {
    case file_fault::none: return true;
    case file_fault::refused: error = refused_text(path, refusal); break;
    case file_fault::cannot_open: error = path + ": cannot open: " + std::strerror(err); break;
    case file_fault::too_large: error = path + ": larger than " + std::to_string(most) + " bytes"; break;
    case file_fault::cannot_read: error = path + ": cannot read: " + std::strerror(err); break;
    }
    return false;
}

// The .txt files directly inside `folder`, sorted, as UTF-8 names.
json txt_files(const char* folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) continue;
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && name.ends_with(".txt") && case_name_refusal(name).empty()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    json list = json::array();
    for (const std::string& n : names) list.push_back(utf8_of_latin1(n));
    return list;
}

// A file name inside casos/ given by the page (UTF-8): ".txt" added when
// missing; false with `error` when it is not a plain name.
bool case_file_name(const json& v, std::string& name, std::string& error) {
    if (!v.is_string() || !latin1_of_utf8(v.get_ref<const std::string&>(), name)) {
        error = "the name must be a text of ISO-8859-1 characters";
        return false;
    }
    if (!name.ends_with(".txt")) name += ".txt";
    error = case_name_refusal(name);
    return error.empty();
}

// The body as a JSON object holding only the given keys.
bool body_object(const studio_request& r, std::initializer_list<const char*> keys, json& j, studio_response& fail) {
    if (r.body.size() > max_body_bytes) {
        fail = refusal(413, "the request is larger than 1 MiB");
        return false;
    }
    j = json::parse(r.body, nullptr, false);
    if (j.is_discarded()) {
        fail = refusal(400, "the request is not valid JSON");
        return false;
    }
    if (!j.is_object()) {
        fail = refusal(400, "the request must be a JSON object");
        return false;
    }
    for (const auto& [k, v] : j.items()) {
        bool known = false;
        for (const char* name : keys) known = known || k == name;
        if (!known) {
            fail = answer(400, json{{"error", "unknown field '" + k + "'"}});
            return false;
        }
    }
    return true;
}

// A case put together from a request: the text of the case file it would be
// (the base file's bytes with the edited value tokens), labelled as the
// reader labels its messages.
struct composed {
    std::string base;    // name in casos/, empty for a new case
    std::string label;   // "casos/<name>"
    std::string text;
};

bool compose(const json& j, composed& out, studio_response& fail) {
    std::string error;
    std::string base_text;
    out.base.clear();
    if (j.contains("base") && !(j["base"].is_string() && j["base"].get_ref<const std::string&>().empty())) {
        if (!case_file_name(j["base"], out.base, error)) {
            fail = refusal(400, "base: " + error);
            return false;
        }
        if (!read_small_file("casos/" + out.base, max_body_bytes, base_text, error)) {
            fail = refusal(404, error);
            return false;
        }
    } else {
        base_text = std::string(embedded_example_case);
    }
    out.label = out.base.empty() ? "casos/(novo)" : "casos/" + out.base;

    case_input e;
    const read_result br = parse_case(base_text, out.label, e);
    if (!br.ok) {
        fail = refusal(422, br.error);
        return false;
    }
    if (j.contains("case") && !case_from_json(j["case"], e, error)) {
        fail = answer(400, json{{"error", "case: " + error}});
        return false;
    }
    if (!e.propellant.file.empty()) {
        const std::string& p = e.propellant.file;
        if (!p.starts_with("propellants/") || !case_name_refusal(p.substr(12)).empty()) {
            fail = refusal(400, "case: 'propellant' must name a file in propellants/");
            return false;
        }
    }
    if (!edited_case_text(base_text, e, out.text, error)) {
        fail = refusal(422, error);
        return false;
    }
    // Values typed that are not numbers: into the file as they are.
    if (j.contains("tokens")) {
        const json& t = j["tokens"];
        if (!t.is_object()) {
            fail = refusal(400, "tokens: must be an object");
            return false;
        }
        std::vector<std::pair<std::string, std::string>> changes;
        for (const auto& [k, v] : t.items()) {
            bool known = false;
            for (int i = 1; i < 27; ++i) known = known || k == value_names()[i];
            std::string token;
            if (!known) {
                fail = answer(400, json{{"error", "tokens: unknown field '" + k + "'"}});
                return false;
            }
            if (!v.is_string() || !latin1_of_utf8(v.get_ref<const std::string&>(), token) || token.size() > 64) {
                fail = answer(400, json{{"error", "tokens: '" + k + "' must be a text of at most 64 characters"}});
                return false;
            }
            for (const char ch : token) {
                if (static_cast<unsigned char>(ch) < 0x20) {
                    fail = answer(400, json{{"error", "tokens: '" + k + "' must be one line"}});
                    return false;
                }
            }
            // An empty value would let the reader take the comment's first word.
            if (token.empty()) token = "''";
            changes.push_back({k, token});
        }
        std::string replaced;
        if (!replace_value_tokens(out.text, changes, replaced, error)) {
            fail = refusal(422, error);
            return false;
        }
        out.text = std::move(replaced);
    }
    return true;
}

// The field a reader's message is about: a setting by its name, the
// burn-rate table's and a propellant file's messages by their file, a value
// by its line number.
std::string field_of(const std::string& message, const std::string& text) {
    for (const char* name : {"segments", "propellant", "condensed", "solver", "strict", "casing_rating"})
        if (message.find(std::string("'+") + name) != std::string::npos) return name;
    if (message.starts_with("tabela_pq.txt")) return "tab_pq";
    if (message.starts_with("propellants/")) return "propellant";
    const std::size_t at = message.find(": line ");
    if (at == std::string::npos) return {};
    const std::size_t line = std::strtoul(message.c_str() + at + 7, nullptr, 10);
    const std::string field = value_on_line(text, line);
    if (field == "expansion" && message.find("(Ds") != std::string::npos) return "Ds";
    return field;
}

json messages(const std::vector<std::string>& list, const std::string& text) {
    json a = json::array();
    for (const std::string& m : list) a.push_back(json{{"text", utf8_of_latin1(m)}, {"field", field_of(m, text)}});
    return a;
}

// The reader's view of a composed case: the case, or the response that says why not.
bool read_composed(const composed& k, case_input& c, json& warnings, studio_response& fail) {
    const read_result rd = read_case_text(k.text, k.label, c);
    warnings = messages(rd.warnings, k.text);
    std::vector<std::string> errors;
    if (!rd.ok) errors.push_back(rd.error);
    // +strict: the values with which nothing meaningful can be simulated.
    else if (c.strict) errors = strict_errors(c, k.text, k.label);
    if (errors.empty()) return true;
    json j{{"ok", false}, {"error", utf8_of_latin1(errors[0])}, {"field", field_of(errors[0], k.text)},
           {"errors", messages(errors, k.text)}, {"warnings", warnings}};
    fail = answer(200, j);
    return false;
}

studio_response run_request(studio_server& s, const studio_request& r) {
    json j;
    studio_response fail;
    if (!body_object(r, {"case", "tokens", "base", "series"}, j, fail)) return fail;
    std::vector<std::string> only;
    if (j.contains("series")) {
        if (!j["series"].is_array()) return refusal(400, "series: must be a list of names");
        for (const json& name : j["series"]) {
            if (!name.is_string()) return refusal(400, "series: must be a list of names");
            only.push_back(name.get<std::string>());
        }
    }
    composed k;
    if (!compose(j, k, fail)) return fail;
    case_input c;
    json warnings;
    if (!read_composed(k, c, warnings, fail)) return fail;

    // This run replaces the one in flight.
    auto flag = std::make_shared<std::atomic<int>>(0);
    {
        std::lock_guard<std::mutex> g(s.flag_lock);
        if (s.in_flight) s.in_flight->store(1);
        s.in_flight = flag;
    }
    std::string run;
    {
        std::lock_guard<std::mutex> turn(s.run_turn);
        if (flag->load() != 0) {
            studio_run cancelled;
            cancelled.c = c;
            cancelled.stop = run_stop::cancelled;
            cancelled.stop_text = "stopped: a newer edit replaced this run";
            run = results_json(cancelled, only);
        } else {
            run = results_json(run_case(c, s.limits, flag.get()), only);
        }
    }
    // The run as results_json writes it (NaN and the infinities as strings),
    // read back into the answer's object: the same values, one writer.
    return answer(200, json{{"ok", true}, {"warnings", warnings}, {"run", json::parse(run)}});
}

studio_response save_request(const studio_request& r) {
    json j;
    studio_response fail;
    if (!body_object(r, {"case", "tokens", "base", "name", "overwrite"}, j, fail)) return fail;
    std::string name, error;
    if (!j.contains("name") || !case_file_name(j["name"], name, error)) return refusal(400, "name: " + error);
    composed k;
    if (!compose(j, k, fail)) return fail;
    k.label = "casos/" + name;
    case_input c;
    json warnings;
    if (!read_composed(k, c, warnings, fail)) return fail;
    const std::string path = "casos/" + name;
    // Saves take turns: the check for an existing file and the write belong
    // together, and of two saves of one case the last one wins whole.
    static std::mutex save_turn;
    const std::lock_guard<std::mutex> turn(save_turn);
    std::error_code ec;
    const bool overwrite = j.contains("overwrite") && j["overwrite"] == true;
    if (std::filesystem::exists(native_path(path), ec) && !overwrite)
        return answer(409, json{{"exists", true}, {"name", utf8_of_latin1(name)},
                                {"error", utf8_of_latin1(path + " exists: save again to replace it")}});
    if (!std::filesystem::is_directory("casos", ec)) std::filesystem::create_directory("casos", ec);
    const write_result w = write_file(path, k.text);
    if (!w.ok) return refusal(500, w.error);
    return answer(200, json{{"ok", true}, {"name", utf8_of_latin1(name)}, {"path", utf8_of_latin1(path)}, {"warnings", warnings}});
}

studio_response report_request(studio_server& s, const studio_request& r) {
    json j;
    studio_response fail;
    if (!body_object(r, {"case", "tokens", "base"}, j, fail)) return fail;
    composed k;
    if (!compose(j, k, fail)) return fail;
    case_input c;
    json warnings;
    if (!read_composed(k, c, warnings, fail)) return fail;
    studio_run run;
    {
        std::lock_guard<std::mutex> turn(s.run_turn);
        studio_limits lim = s.limits;
        lim.wall_seconds = 30;
        run = run_case(c, lim, &s.stop_all);
    }
    if (run.stop != run_stop::finished) return refusal(422, run.stop_text);
    const write_result w = write_report(run);
    if (!w.ok) return refusal(500, w.error);
    return answer(200, json{{"ok", true}, {"path", utf8_of_latin1(report_path(run.c))}});
}

// The design fields of the page: one target and the value it may change, as
// queima-design takes them. The answer is the designed case, for the form.
studio_response design_request(studio_server& s, const studio_request& r) {
    json j;
    studio_response fail;
    if (!body_object(r, {"case", "tokens", "base", "target", "vary"}, j, fail)) return fail;
    std::string target, vary;
    if (!j.contains("target") || !j["target"].is_string() || !latin1_of_utf8(j["target"].get_ref<const std::string&>(), target))
        return refusal(400, "target: a text such as p_max_bar=60");
    if (!j.contains("vary") || !j["vary"].is_string() || !latin1_of_utf8(j["vary"].get_ref<const std::string&>(), vary))
        return refusal(400, "vary: Dt, De, Di, L or segments");
    design_pair p;
    if (std::string e = parse_target(target, p.target); !e.empty() || !(e = parse_vary(vary, p.vary)).empty())
        return answer(200, json{{"ok", false}, {"field", "design"}, {"error", utf8_of_latin1(e)}});
    composed k;
    if (!compose(j, k, fail)) return fail;
    design_base b;
    json warnings;
    if (!read_composed(k, b.c, warnings, fail)) return fail;
    // The searches run whole cases: the live caps of a step hold here too.
    if (b.c.max_iter > s.limits.max_iter)
        return answer(200, json{{"ok", false}, {"field", "max_iter"},
                                {"error", "max_iter above " + std::to_string(s.limits.max_iter) + ": the studio does not design such a case"}});
    if (p.vary == vary_kind::segments && b.c.segments < 1) b.c.segments = 1;
    b.text = k.text;
    b.path = k.label;
    design_result d;
    {
        std::lock_guard<std::mutex> turn(s.run_turn);
        d = design(b, {p});
    }
    if (!d.found) return answer(200, json{{"ok", false}, {"field", "design"}, {"error", utf8_of_latin1(d.refusal)}});
    std::string text, error;
    case_input designed;
    if (!trial_text(b, d.values, text, error) || !read_case_text(text, k.label, designed).ok)
        return refusal(500, "the designed case does not read back: " + error);
    const double got = d.run.fig[static_cast<int>(p.target.kind)];
    std::string summary = p.target.text + ": " + target_words(p.target.kind) + " " + free_form(got);
    for (const auto& [kind, v] : d.values.set)
        summary += std::string(", ") + vary_name(kind) + " = " + (kind == vary_kind::segments ? std::to_string(std::llround(v)) : value_text(v) + " m");
    summary += d.run.health.empty() ? ", clean" : ", health " + d.run.health;
    json notes = json::array();
    for (const std::string& n : d.notes) notes.push_back(utf8_of_latin1(n));
    return answer(200, json{{"ok", true}, {"case", case_to_json(designed)}, {"summary", utf8_of_latin1(summary)},
                            {"clean", d.run.health.empty() && d.run.casing_warning.empty()}, {"notes", notes}});
}

studio_response files_request() {
    json j;
    j["cases"] = txt_files("casos");
    j["propellants"] = txt_files("propellants");
    case_input ex;
    parse_case(embedded_example_case, "example", ex);
    j["example"] = case_to_json(ex);
    std::string table, error;
    if (read_small_file("tabela_pq.txt", max_body_bytes, table, error)) {
        case_input t;
        const read_result rt = parse_table(table, "tabela_pq.txt", t);
        json rows = json::array();
        for (std::size_t i = 0; i < t.p_lim.size(); ++i)
            rows.push_back(json{json_number(t.p_lim[i]), json_number(t.n_tab[i]), json_number(t.a_tab[i])});
        j["table"] = json{{"present", true}, {"rows", rows}, {"error", utf8_of_latin1(rt.error)}};
    } else {
        j["table"] = json{{"present", false}, {"rows", json::array()}, {"error", utf8_of_latin1(error)}};
    }
    return answer(200, j);
}

studio_response open_request(const studio_request& r) {
    const auto q = r.query.find("name");
    std::string name, error, text;
    if (q == r.query.end() || !case_file_name(json(q->second), name, error)) return refusal(400, "name: " + error);
    if (!read_small_file("casos/" + name, max_body_bytes, text, error)) return refusal(404, error);
    case_input c;
    const read_result rd = parse_case(text, "casos/" + name, c);
    if (!rd.ok) return answer(200, json{{"ok", false}, {"error", utf8_of_latin1(rd.error)}});
    return answer(200, json{{"ok", true}, {"name", utf8_of_latin1(name)}, {"case", case_to_json(c)},
                            {"warnings", messages(rd.warnings, text)}});
}

studio_response page(const studio_server& s) {
    studio_response out;
    out.content_type = "text/html; charset=utf-8";
    std::string& b = out.body;
    b += "<!DOCTYPE html>\n<html lang=\"pt\">\n<head>\n<meta charset=\"utf-8\">\n";
    b += "<meta name=\"queima-token\" content=\"" + s.rules.token + "\">\n";
    b += "<title>queima-studio</title>\n<style>\n";
    b += embedded_uplot_css;
    b += '\n';
    b += embedded_studio_css;
    b += "</style>\n</head>\n<body>\n";
    b += embedded_studio_html;
    b += "<script>";
    b += embedded_uplot_js;
    b += "</script>\n<script>";
    b += embedded_charts_js;
    b += "</script>\n<script>";
    // The case vocabulary, from which the page builds its form; "</" would
    // end the script element early.
    std::string vocabulary = vocabulary_json().dump();
    for (std::size_t at = vocabulary.find("</"); at != std::string::npos; at = vocabulary.find("</", at + 3))
        vocabulary.replace(at, 2, "<\\/");
    b += "const QUEIMA_VOCABULARY = " + vocabulary + ";\n";
    b += "</script>\n<script>";
    b += embedded_studio_js;
    b += "</script>\n</body>\n</html>\n";
    out.headers.push_back({"Content-Security-Policy",
                           "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                           "connect-src 'self'; img-src data:; form-action 'none'; frame-ancestors 'none'"});
    out.headers.push_back({"Set-Cookie", std::string(token_cookie) + "=" + s.rules.token + "; Path=/; HttpOnly; SameSite=Strict"});
    return out;
}

}  // namespace

studio_limits live_limits() {
    studio_limits l;
    l.wall_seconds = 2;
    l.max_cells = 10000000;
    l.max_iter = 100000;
    return l;
}

studio_response handle_request(studio_server& s, const studio_request& r) {
    access_request a;
    a.method = r.method;
    a.host = r.host;
    a.has_origin = r.has_origin;
    a.origin = r.origin;
    a.cookie = r.cookie;
    const auto t = r.query.find("t");
    if (t != r.query.end()) a.query_token = t->second;
    a.header_token = r.header_token;
    studio_response out;
    if (const int status = access_status(a, s.rules); status != 0) {
        out = refusal(status, status == 405 ? "method not allowed" : "forbidden");
    } else if (r.method == "POST" && r.body.size() > max_body_bytes) {
        out = refusal(413, "the request is larger than 1 MiB");
    } else if (r.method != "POST" && r.path == "/") {
        out = page(s);
    } else if (r.method != "POST" && r.path == "/api/files") {
        out = files_request();
    } else if (r.method != "POST" && r.path == "/api/open") {
        out = open_request(r);
    } else if (r.method == "POST" && r.path == "/api/run") {
        out = run_request(s, r);
    } else if (r.method == "POST" && r.path == "/api/save") {
        out = save_request(r);
    } else if (r.method == "POST" && r.path == "/api/report") {
        out = report_request(s, r);
    } else if (r.method == "POST" && r.path == "/api/design") {
        out = design_request(s, r);
    } else {
        out = refusal(404, "not found");
    }
    out.headers.push_back({"Cache-Control", "no-store"});
    out.headers.push_back({"X-Content-Type-Options", "nosniff"});
    out.headers.push_back({"Referrer-Policy", "no-referrer"});
    return out;
}

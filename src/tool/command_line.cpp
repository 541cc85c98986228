/*
 * Turns a program's arguments into either a go-ahead or the text and status to end with.
 * setup_command_line prepares the app before the parse; parse_quietly then runs CLI11 and turns
 * its exceptions into an outcome, which parse_command_line prints. A wrong line goes through
 * command_line_error, which asks nearest_option, and through it edit_distance, for a likely
 * spelling. given_in_order reads the app after a successful parse.
 */
#include "tool/command_line.h"

#include <algorithm>
#include <cstdio>

#include "report/output_file.h"
#include "tool/exit_status.h"
#include "tool/front.h"

void setup_command_line(CLI::App& app, const char* program, const std::string& description, const std::string& footer,
                        const char* statuses) {
    // The option defaults have to be set before the flags below and the program's own options are
    // added: CLI11 copies them into an option when it is created, so an earlier one would keep the
    // old policy.
    app.name(program);
    // An option given twice: the last one counts.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.description(description);
    app.set_help_flag("-h,--help", "show this text and exit");
    app.set_version_flag("--version", std::string(program) + " " + queima_version, "show the version and exit");
    app.add_flag("--durable")
        ->description("sync each output file and its folder to the disk before going on")
        ->disable_flag_override();
    app.footer((footer.empty() ? std::string() : footer + "\n") + statuses);
    app.get_formatter()->column_width(34);
}

// Fills the table row by row, where row[j] is the distance between the first i bytes of a and the
// first j bytes of b. With an empty a the loop does not run and the result is b.size().
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the table: the one two above serves the swap of two
    // neighbouring bytes ("--sovler"), one edit as a typist makes it.
    std::vector<std::size_t> before(b.size() + 1), prev(b.size() + 1), row(b.size() + 1);
    // Row 0: making j bytes out of nothing takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // For "sovler" against "solver", i = 4 and j = 4 find "vl" against "lv": before[2] is
            // 0, so the cell becomes 1 where substitutions alone give 2. The guard on i also keeps
            // before from being read until it holds a real row.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // After the two swaps before holds row i - 1 and prev row i, while row gets the oldest
        // buffer, to be overwritten. The last finished row is therefore in prev, also at the
        // return.
        before.swap(prev);
        prev.swap(row);
    }
    return prev[b.size()];
}

namespace {

std::string_view without_dashes(std::string_view name) {
    // For an empty name or one of dashes alone the search gives npos, which substr would answer
    // with an exception; the smaller of the two positions gives an empty view instead.
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

}  // namespace

std::string nearest_option(const CLI::App& app, std::string_view given) {
    given = given.substr(0, std::min(given.size(), given.find('=')));
    // Names are compared without their dashes. A near name is one edit in
    // three letters away (one at least), or begins with the three or more
    // letters given ("--solv"); a name that shares nothing with what was
    // typed ("-o" for "-h", "--strict" for "--format") is no suggestion.
    const std::string_view typed = without_dashes(given);
    std::string best;
    // One more than the largest distance allowed, because the test below is a strict "less than":
    // six letters give 3, so two edits pass; two letters give 2, so one edit passes.
    std::size_t best_d = std::max<std::size_t>(1, typed.size() / 3) + 1;
    for (const CLI::Option* o : app.get_options()) {
        std::vector<std::string> names;
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : o->get_snames()) names.push_back("-" + n);
        for (const std::string& n : names) {
            const std::string_view known = without_dashes(n);
            std::size_t d = edit_distance(typed, known);
            // "solv" is two edits from "solver" but its limit is one; as a beginning of the name
            // it counts as one edit and passes.
            if (typed.size() >= 3 && known.size() > typed.size() && known.substr(0, typed.size()) == typed) d = std::min<std::size_t>(d, 1);
            // A tie keeps the name found first. The second condition rejects a distance that
            // replaces everything typed, and makes an empty name match nothing.
            if (d < best_d && d < typed.size()) {
                best_d = d;
                best = n;
            }
        }
    }
    return best;
}

CLI::Option* add_switch(CLI::App& app, const std::string& name, bool& value, const std::string& description) {
    return app.add_flag(name, value, description)->disable_flag_override();
}

std::vector<given_argument> given_in_order(const CLI::App& app) {
    std::vector<given_argument> out;
    std::vector<std::pair<const CLI::Option*, std::size_t>> taken;
    // parse_order holds an option once for each time it was given, so taken counts the times
    // already seen: the k-th appearance, from 0, gets the k-th result. A new option starts with k
    // = 0 and is stored with count 1 for its next turn.
    for (const CLI::Option* o : app.parse_order()) {
        std::size_t k = 0;
        bool found = false;
        for (auto& t : taken) {
            if (t.first == o) {
                k = t.second++;
                found = true;
            }
        }
        if (!found) taken.emplace_back(o, 1);
        given_argument g;
        g.positional = o->get_lnames().empty() && o->get_snames().empty();
        g.name = g.positional              ? o->get_name()
                 : !o->get_lnames().empty() ? "--" + o->get_lnames().front()
                                            : "-" + o->get_snames().front();
        // A switch expects no value, so its value stays empty here.
        if (o->get_expected_min() > 0 || g.positional) {
            const std::vector<std::string>& r = o->results();
            if (k < r.size()) g.value = r[k];
        }
        out.push_back(std::move(g));
    }
    return out;
}

std::string bad_value(std::string_view option, std::string_view value, std::string_view why) {
    std::string s(option);
    s.append(" '").append(value).append("': ").append(why);
    return s;
}

std::string command_line_error(const CLI::App& app, const CLI::ParseError& e) {
    // By type: CLI11 names an ExtrasError after the program.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // CLI11's line ends with the arguments it did not expect, blank-separated.
        const std::string what = e.what();
        const std::size_t colon = what.find(": ");
        std::vector<std::string> rest;
        if (colon != std::string::npos) {
            std::size_t b = colon + 2;
            while (b < what.size()) {
                const std::size_t end = std::min(what.find(' ', b), what.size());
                if (end > b) rest.push_back(what.substr(b, end - b));
                b = end + 1;
            }
        }
        // An unknown option is reported before a stray word, even one that stands earlier: "foo
        // --sovler=x" names '--sovler'. A lone "-" counts as a word.
        for (const std::string& a : rest) {
            if (a.size() > 1 && a[0] == '-') {
                const std::string name = a.substr(0, a.find('='));
                const std::string near = nearest_option(app, name);
                return "unknown option '" + name + "'"
                       + (near.empty() ? "; see --help" : "; did you mean " + near + "?");
            }
        }
        return rest.empty() ? what : "unexpected argument '" + rest.front() + "'; see --help";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        // "NAME: 1 required TYPE missing", or a flag given a value.
        std::string what = e.what();
        const std::size_t colon = what.find(':');
        const std::string name = colon == std::string::npos ? std::string() : what.substr(0, colon);
        if (what.find(" missing") != std::string::npos && !name.empty()) return name + " needs a value; see --help";
        if (what.find("flag override") != std::string::npos) {
            std::string flag = what.substr(0, what.find(' '));
            // The first word of the message may be a bare name, so dashes are put back by length:
            // "strict" becomes "--strict", a single letter gets one dash.
            if (flag.empty() || flag[0] != '-') flag = (flag.size() == 1 ? "-" : "--") + flag;
            return flag + " takes no value";
        }
        return what;
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        std::string what = e.what();
        if (what.rfind(" is required") != std::string::npos) return what + "; see --help";
        return what;
    }
    return e.what();
}

command_line_outcome parse_quietly(CLI::App& app, const std::vector<std::string>& args) {
    command_line_outcome r;
    // CLI11's parse of a vector takes the arguments from its end, so it needs them in reverse
    // order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // The help and version exceptions derive from CLI::ParseError; their handlers must stay
        // ahead of the general one, or --help would end as a usage error.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        r.status = exit_clean;
        r.out = app.help();
    } catch (const CLI::CallForVersion& v) {
        r.status = exit_clean;
        r.out = std::string(v.what()) + "\n";
    } catch (const CLI::ParseError& e) {
        r.status = exit_usage;
        r.error = command_line_error(app, e);
    }
    return r;
}

int parse_command_line(CLI::App& app, const char* program, const std::vector<std::string>& args) {
    const command_line_outcome r = parse_quietly(app, args);
    // The error text decides, not the status. When the program goes on, out is empty, so nothing
    // is written and -1 is returned.
    if (!r.error.empty()) return fail_line(program, r.error, r.status);
    std::fwrite(r.out.data(), 1, r.out.size(), stdout);
    return r.status;
}

/*
 * Loads one case and settles whether the program may go on with it. The reader fills the case, the
 * command line's settings go over it, and the strict check then judges the result. In strict mode
 * its lines end the load with exit_failed; otherwise they are kept in refusable and the status
 * stays 0.
 */
#include "tool/case_load.h"

#include <cstdio>
#include <vector>

#include "input/strict_check.h"
#include "tool/exit_status.h"
#include "tool/front.h"

loaded_case load_case(const char* program, const std::string& path, const case_overrides& o) {
    loaded_case l;
    l.c.strict = o.strict;
    l.rd = path.empty() ? read_case(l.c) : read_case_file(path, l.c);
    for (const std::string& w : l.rd.warnings) warning_line(program, w);
    if (!l.rd.ok) {
        l.status = fail_line(program, l.rd.error, exit_failed);
        return l;
    }
    // With an empty path the name left by the reader stays. Otherwise blanks fill the field up to
    // text_length characters, and a longer path is cut there.
    if (!path.empty()) {
        l.c.arquivo_caso = path;
        l.c.arquivo_caso.resize(text_length, ' ');
    }
    apply_overrides(l.c, o);
    const std::vector<std::string> errors = strict_errors(l.c, l.rd.case_text, l.rd.case_name);
    if (!l.c.strict) l.refusable = errors;
    if (l.c.strict) {
        if (!errors.empty()) {
            for (const std::string& e : errors) note_line(program, e);
            l.status = fail_line(program,
                                 std::to_string(errors.size()) + (errors.size() == 1 ? " value" : " values")
                                     + " that cannot be simulated (strict mode): nothing written",
                                 exit_failed);
            return l;
        }
    }
    // Reached by loaded cases alone: both failing returns leave the stem empty.
    l.stem = stem_of(l.c.titulo);
    return l;
}

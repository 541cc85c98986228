// Whether a completed run's figures can be trusted, as its exit status says:
// 0 when its health is clean and its case holds nothing that strict mode
// refuses; 3 otherwise, every output written all the same. The reasons go
// to standard error before the result line, whose input= field names the
// input's:
//   limpa        nothing to say about the input
//   strict       a value strict mode refuses (a decimal comma read as the
//                end of a number, a value that is not positive, an unknown
//                setting)
//   implausivel  a value that is possible but almost never meant, most
//                often a slip of the unit (a warning of the reader's, or
//                of the run's peak pressure)
// both joined by '|'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/health.h"

struct run_trust {
    bool trusted = true;                 // exit status 0; 3 when false
    std::string input = "limpa";         // the result line's input= field
    std::vector<std::string> warnings;   // one line each, without the program's prefix
};

// `refusable`: the strict check's error lines of the case ("FILE: line N:
// ..."), `case_name` the FILE they start with; `implausible`: how many
// warnings about implausible values the case and its run gave.
run_trust trust_of(const std::vector<health_warning>& health, const std::vector<std::string>& refusable,
                   std::string_view case_name, std::size_t implausible = 0);

// Fuzzing the propellant file reader on its own: every input ends in a table
// of rows that go up in pressure with values a gas can have, or in one
// clear error line. (fuzz_case_input reaches it too, behind its first byte.)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/propellant_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    propellant_table t;
    const read_result r = parse_propellant(text, "propelente.txt", t);
    if (r.ok) {
        const std::size_t n = t.p.size();
        if (n < 2 || t.k.size() != n || t.Rg.size() != n || t.T0.size() != n || t.Xc.size() != n || t.nome.empty()) std::abort();
        for (std::size_t i = 0; i < n; ++i) {
            if (!(t.k[i] > 1 && t.Rg[i] > 0 && t.T0[i] > 0 && t.Xc[i] >= 0 && t.Xc[i] < 1)) std::abort();
            if (i > 0 && !(t.p[i] > t.p[i - 1])) std::abort();
        }
    } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}

// Fuzzing the input reader: the first byte chooses the file the remaining
// bytes stand for (case file, burn-rate table or pointer file; 0xFF: a
// propellant file). Every input must end in a successful read or in one
// clear error line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/case_reader.h"
#include "input/propellant_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    case_input c;
    read_result r;
    if (data[0] == 0xFF) {
        // Rows that go up in pressure, with values a gas can have.
        propellant_table t;
        r = parse_propellant(text, "propelente.txt", t);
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
    switch (data[0] % 3) {
    case 0: r = parse_case(text, "caso.txt", c); break;
    case 1: r = parse_table(text, "tabela_pq.txt", c); break;
    default: r = parse_pointer(text, "empuxo.in", c); break;
    }
    if (r.ok) {
        // Text values hold exactly 128 characters; the table at most 10000 rows.
        if (data[0] % 3 == 0 && (c.titulo.size() != text_length || c.expansion_texto.size() != text_length)) std::abort();
        if (data[0] % 3 == 2 && c.arquivo_caso.size() != text_length) std::abort();
        if (c.p_lim.size() > max_table_rows || c.p_lim.size() != c.n_tab.size() || c.p_lim.size() != c.a_tab.size()) std::abort();
        if (data[0] % 3 == 1 && c.p_lim.empty()) std::abort();
    } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}

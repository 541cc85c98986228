// Fuzzing whole short simulations: the bytes are a case file; a case that
// reads is run through both phases with the step and iteration counts capped
// and no charts. Extreme values must end the run by its own rules, without
// undefined behaviour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "report/plots.h"
#include "report/results_table.h"
#include "report/summary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    case_input c;
    if (!parse_case(text, "caso.txt", c).ok) return 0;
    if (stem_of(c.titulo).find('/') != std::string::npos) return 0;

    c.max_passos = std::min(c.max_passos, 400);
    c.max_iter = std::min(c.max_iter, 40);
    c.freq = 0;   // no frame files
    if (c.tab_pq == 1) {
        c.p_lim = {1.0e6, 3.0e6, 8.0e6};
        c.n_tab = {0.62, 0.35, 0.30};
        c.a_tab = {1.05e-6, 4.06e-5, 8.07e-5};
    }
    if (c.grao == 4) {
        // Keep the cell array small; the count itself is checked by the model.
        const double q = (c.L / c.v_ativ) / c.dt;
        if (!(q < 2.0e4)) return 0;
    }

    simulation s = start_simulation(c);
    if (!s.started.ok) return 0;
    std::string row;
    step_event ev;
    while (next_step(s, ev)) {
        if (!ev.has_row) continue;
        row.clear();
        append_row(row, ev.row);
    }

    const finished_run f = finish_run(s);
    volatile std::size_t sink = summary_text(f.c, f.totals).size() + row.size();
    for (int k = 0; k < 7; ++k) sink = sink + plot_script_text(k, stem_of(f.c.titulo), f.c.expansion).size();
    (void)sink;
    return 0;
}

// A case text read as queima reads it and run in memory to its end: every
// row, which rows are blowdown steps, and the run's health flags.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "report/health.h"

inline case_input case_of(const std::string& text) {
    case_input c;
    const read_result r = parse_case(text, "caso.txt", c);
    EXPECT_TRUE(r.ok) << r.error;
    return c;
}

struct whole_run {
    simulation s;
    std::vector<step_record> rows;
    std::vector<bool> blowdown;
    std::string flags;   // health_flags of the run: "limpa" when clean
};

inline whole_run run_of(const std::string& text) {
    whole_run w{start_simulation(case_of(text)), {}, {}, {}};
    EXPECT_TRUE(w.s.started.ok);
    step_event ev;
    while (next_step(w.s, ev)) {
        if (!ev.has_row) continue;
        w.rows.push_back(ev.row);
        w.blowdown.push_back(ev.blowdown);
    }
    w.flags = health_flags(health_warnings(w.s.c, w.s.health, propellant_mass(w.s.c)));
    return w;
}

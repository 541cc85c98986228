// The result line that closes the standard error of a run that completes,
// one line of key=value fields for scripts, decimals with '.', the stem last
// (it may hold blanks):
//   queima: result: class=H240 impulse_Ns=180.85 p_max_bar=60.7 t_total_s=0.754 solver=bracketed health=limpa input=limpa outputs=./output/ stem=M38
// class is the motor's name as queima-eng gives it (none when the thrust is
// not a number), solver the pressure solution the run used (relaxed or
// bracketed), health "limpa" or the run-health codes joined by '|', input
// "limpa" or what in the case makes the figures untrusted (report/trust.h).
// Either not "limpa": exit status 3.
#pragma once

#include <string>
#include <vector>

#include "model/case_input.h"
#include "model/motor_state.h"
#include "report/health.h"

// The line without its "queima: " prefix and without a line end.
std::string result_line(const case_input& c, const run_summary& s, const std::vector<health_warning>& health,
                        const std::string& input = "limpa");

// The run-health warnings: what the run's own counts say about whether its
// numbers can be trusted, each with what to try. They go to standard error
// at the end of a run and into the design report, where they are written in
// a fixed form that a program can read back:
//   SAUDE: limpa
//   SAUDE: <code> <count> <first step>: <text>
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_input.h"
#include "model/run_health.h"

struct health_warning {
    std::string code;    // one word: sem_linhas, nao_convergiu, iteracao_nan, faixa_corrigida, sem_raiz, max_passos,
                         // balanco_massa, massa_criada, alem_da_alma, sem_modelo, gas_invalido, erosiva_sem_solucao, mach_saida, resultado_nan
    int64_t count = 0;   // steps concerned (1 for the run-wide ones)
    int32_t first = 0;   // first step concerned (0 for the run-wide ones)
    std::string text;    // one line, English, with what to try
};

// The share of the gas produced that the mass balance misses:
// (produced - ejected - change of the gas held) / produced; NaN when no gas
// was produced.
double mass_balance_error(const run_health& h);

// Embarked propellant mass `m_prop` (kg) from the summary report; it is
// compared with the gas ejected only for the grain types with a mass block
// (has_propellant_mass).
std::vector<health_warning> health_warnings(const case_input& c, const run_health& h, double m_prop);

// The design report's lines: "SAUDE: limpa" or one line per warning.
std::string health_lines(const std::vector<health_warning>& w);

// Reads back the lines written by health_lines from a whole design report:
// false when the text holds no "SAUDE:" line.
bool read_health_lines(std::string_view report, std::vector<health_warning>& out);

// The codes joined by '|', or "limpa": one field of a table.
std::string health_flags(const std::vector<health_warning>& w);

// For a case with warnings about its values (their case-file lines): the
// advice of each warning that has one (the solver settings, dt, max_passos,
// the grain type, the propellant) becomes "first check the input warning on
// line N" (or "the input warnings on lines N, M and K"): a run that a bad
// value has wrecked is not mended by the solver's knobs.
void point_to_input_warnings(std::vector<health_warning>& w, const std::vector<std::size_t>& input_lines);

// The casing's rated pressure against the run's peak: the pressure allowed
// (the rating divided by the safety factor), the factor reached and the
// margin. The drivers call it after a run and warn of a peak above the
// allowed pressure.
#pragma once

#include "model/case_input.h"
#include "model/design_figures.h"

casing_check check_casing(const case_input& c, double peak_pa);

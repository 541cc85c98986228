// Bit-for-bit comparisons for the tests, any NaN counting as the same as any
// other.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/motor_state.h"

inline bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

inline bool same_gas(const gas_state& a, const gas_state& b) {
    return same_bits(a.k, b.k) && same_bits(a.Rg, b.Rg) && same_bits(a.T0, b.T0) && same_bits(a.Xc, b.Xc) &&
           same_bits(a.Tc, b.Tc);
}

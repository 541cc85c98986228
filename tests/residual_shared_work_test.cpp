// The mass residual shares work between its terms (one logarithm of P for the
// gas fits and both powers of P, constants of the step taken once). That is
// only allowed when it gives the bits of the plain formulas: here the residual
// is written out again the plain way, each property fit with its own log10,
// each power with its own qm::pow, the Mach number always computed, and both
// are compared bit for bit on many random inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "ballistics/pressure.h"
#include "physics/exact_math.h"
#include "physics/nozzle.h"
#include "physics/propellant.h"
#include "support/same_bits.h"

namespace {

double plain_outflow(const residual_inputs& in, double P, double k, double Rg, double Tc, bool guard) {
    const nozzle& nz = *in.nz;
    const double M = std::sqrt((2 / (k - 1)) * (qm::pow(P / nz.Patm, (k - 1) / k) - 1));
    auto flow = [&](double Mt) {
        return nz.Cd * Mt * nz.At * P /
               std::sqrt((Rg * Tc / k) * qm::pow(1 + ((k - 1) / 2) * (Mt * Mt), (k + 1) / (k - 1)));
    };
    if (guard && (std::isnan(M) || M == 0)) return flow(0.1);
    if (M < 1) return flow(M);
    return flow(1.0);
}

double plain_residual(const residual_inputs& in, double P, bool guard) {
    const double k = prop_k(in.prop, P);
    const double Rg = prop_Rg(in.prop, P);
    const double Tc = prop_T0(in.prop, P) * in.Et;
    const double Xc = prop_Xc(in.prop, P);
    const double RgTc = Rg * Tc;
    const double m_out = plain_outflow(in, P, k, Rg, Tc, guard);
    if (!in.burning) return -m_out * in.dt - (P - in.p) * in.Vc_prev / RgTc;
    const double produced = (1 - Xc) * in.rho * in.Ab * in.a * qm::pow(P, in.n);
    const double filling = in.a * qm::pow(P, in.n + 1) * in.Ab / RgTc;
    return (produced - filling - m_out) * in.dt - (P * in.Vc - in.p * in.Vc_prev) / RgTc;
}

}  // namespace

TEST(ResidualSharedWork, SameBitsAsThePlainFormulas) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto log_uniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, u(rng)); };
    int compared = 0, nan_results = 0;
    for (int i = 0; i < 400000; ++i) {
        nozzle nz;
        nz.Cd = 0.8 + 0.2 * u(rng);
        nz.Dt = log_uniform(1e-3, 5e-2);
        nz.At = 0.7853981633974483 * nz.Dt * nz.Dt;
        nz.Patm = i % 7 == 0 ? 101325 : log_uniform(1e3, 2e5);
        residual_inputs in;
        in.burning = i % 5 != 0;
        in.prop = i % 53 == 0 ? 4 : static_cast<int32_t>(i % 4);
        in.Et = 0.8 + 0.2 * u(rng);
        in.rho = 1500 + 400 * u(rng);
        in.Ab = log_uniform(1e-5, 1.0);
        in.a = log_uniform(1e-7, 1e-3);
        in.n = i % 11 == 0 ? 0.0 : 0.9 * u(rng);
        in.Vc = log_uniform(1e-7, 1e-2);
        in.Vc_prev = in.Vc * (1 - 0.01 * u(rng));
        in.p = log_uniform(nz.Patm, 1e8);
        in.dt = log_uniform(1e-7, 1e-2);
        in.nz = &nz;
        // Trial pressures over the iteration's whole range, below ambient
        // (a Mach number that is not a number) and close to it.
        double P = 0;
        switch (i % 4) {
        case 0: P = log_uniform(nz.Patm, 1e10); break;
        case 1: P = nz.Patm * (1 + 1e-6 * (u(rng) - 0.5)); break;
        case 2: P = log_uniform(1.0, nz.Patm); break;
        default: P = log_uniform(nz.Patm, 3 * nz.Patm); break;
        }
        for (const bool guard : {true, false}) {
            const double shared = mass_residual(in, P, guard);
            const double plain = plain_residual(in, P, guard);
            ASSERT_TRUE(same_bits(shared, plain))
                << "P = " << P << " prop " << in.prop << " burning " << in.burning << " guard " << guard << ": "
                << shared << " vs " << plain;
            ++compared;
            if (std::isnan(plain)) ++nan_results;
        }
    }
    // Most inputs give a number: the comparison is not one of NaNs.
    EXPECT_LT(nan_results, compared / 2);
}

// The gas state with the logarithm handed in is the gas state.
TEST(ResidualSharedWork, GasStateWithItsLogarithmIsTheGasState) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double p = std::pow(10.0, -1 + 12 * u(rng));
        const int32_t prop = static_cast<int32_t>(i % 5);
        const gas_state a = gas_at(prop, p, 0.95);
        const gas_state b = gas_at_with(prop, p, qm::log_parts_of(p), 0.95);
        ASSERT_TRUE(same_gas(a, b)) << p;
        ASSERT_TRUE(same_bits(a.k, prop_k(prop, p)) && same_bits(a.Rg, prop_Rg(prop, p)) &&
                    same_bits(a.T0, prop_T0(prop, p)) && same_bits(a.Xc, prop_Xc(prop, p)))
            << p;
    }
}

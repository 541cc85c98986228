// Fuzzing the firing reader: the first byte chooses the reading options
// (bit 0 keeps outliers, bit 1 no tare, bit 2 a pressure column 3, bit 3 a
// time in ms), the rest is the file. Every input must end in a firing whose
// times increase and whose samples are finite, or in one clear error line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fit/firing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    firing_options o;
    o.keep_outliers = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0) o.tare = tare_mode::none;
    if ((data[0] & 4) != 0) o.pressure_col = "3";
    if ((data[0] & 8) != 0) o.time_unit = 1e-3;
    firing f;
    const read_result r = parse_firing(text, "ensaio.csv", o, 101325.0, f);
    if (r.ok) {
        const std::size_t n = f.t.size();
        if (n == 0 || (!f.F.empty() && f.F.size() != n) || (!f.p.empty() && f.p.size() != n)) std::abort();
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(f.t[i]) || (i > 0 && !(f.t[i] > f.t[i - 1]))) std::abort();
            if (!o.keep_outliers) {
                if (!f.F.empty() && !(std::fabs(f.F[i]) <= 2 * max_plausible_thrust)) std::abort();
                if (!f.p.empty() && !(std::fabs(f.p[i]) <= 2 * max_plausible_pressure + 101325.0)) std::abort();
            }
        }
    } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}

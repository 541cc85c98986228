#include "ballistics/casing_rating.h"

casing_check check_casing(const case_input& c, double peak_pa) {
    casing_check k;
    if (!(c.casing_rating_bar > 0)) return k;
    k.rated = true;
    k.rating_bar = c.casing_rating_bar;
    k.factor = c.casing_safety_factor;
    k.allowed_bar = k.rating_bar / k.factor;
    k.peak_bar = peak_pa / 1e5;
    k.factor_reached = k.rating_bar / k.peak_bar;
    k.margin_pct = (k.allowed_bar / k.peak_bar - 1) * 100;
    // A peak that is not a number is not under the rating either.
    k.over = !(k.peak_bar <= k.allowed_bar);
    return k;
}

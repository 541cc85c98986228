// Whether a grain could be set up. A failed set-up: the activation-front
// grain's cell count `q` = (L / v_ativ) / dt is not a positive 32-bit
// number, or its `N` cells cannot be allocated. The core only says which;
// report/frames.h words the message.
#pragma once

#include <cstdint>

enum class geometry_error { none, cell_count, cell_memory };

struct geometry_result {
    bool ok = true;
    geometry_error error = geometry_error::none;
    double q = 0;
    int32_t N = 0;
};

#include "ballistics/code_path.h"

code_path best_code_path() {
#if QUEIMA_HAS_AVX2_PATH
    // The compiler's runtime check also asks whether the operating system
    // saves the AVX registers.
    static const code_path best = __builtin_cpu_supports("avx2") ? code_path::avx2 : code_path::baseline;
    return best;
#else
    return code_path::baseline;
#endif
}

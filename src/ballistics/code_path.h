// The compiled forms of the pressure iteration, the hot loop of a run.
//
// The iteration is compiled twice from one source: for the x86-64 baseline
// (SSE2) and for AVX2. Both forms carry out the same IEEE-754 double
// operations in the same order (no fused multiply-add in either: the build
// forbids contraction and the AVX2 form does not enable FMA), so they give
// the same bits; the AVX2 form only needs fewer instructions (three-operand
// forms, the four gas fits summed four wide).
#pragma once

// Where the AVX2 form is compiled: x86-64 with GCC or Clang, except on
// Windows, where the compilers cannot keep the stack aligned for AVX spills.
// A build may set QUEIMA_HAS_AVX2_PATH=0 to have the baseline form only.
#if !defined(QUEIMA_HAS_AVX2_PATH)
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define QUEIMA_HAS_AVX2_PATH 1
#else
#define QUEIMA_HAS_AVX2_PATH 0
#endif
#endif

enum class code_path { baseline, avx2 };

// The form this processor can run with the fewest instructions (checked once):
// avx2 where the processor and the operating system support AVX2.
code_path best_code_path();

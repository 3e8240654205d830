// Hot loops are also built for AVX2, and the processor's best version is chosen when the program
// loads; the baseline build stays plain x86-64. Two builds keep one version: ThreadSanitizer's
// (the loader runs the version chooser before the sanitizer's runtime is ready, and it crashes
// there) and clang's fuzzing build (clang cannot make a member function declared earlier
// multi-versioned).
#pragma once

#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define OSTREL_VECTOR_CLONES
#else
#define OSTREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

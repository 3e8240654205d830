// Flushes subnormal numbers to zero while it lives and restores the caller's floating-point mode
// afterwards. Decaying echoes, reverb tails and filter histories would otherwise spend seconds in
// the subnormal range after the input falls silent, where each operation costs a hundred times
// more on most processors.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

class DenormalGuard {
public:
#if defined(__SSE2__) || defined(_M_X64)
  DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~DenormalGuard() { _mm_setcsr(saved_); }

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
#elif defined(__aarch64__)
  DenormalGuard() : saved_(__builtin_aarch64_get_fpcr64()) { __builtin_aarch64_set_fpcr64(saved_ | kFlushToZero); }
  ~DenormalGuard() { __builtin_aarch64_set_fpcr64(saved_); }

private:
  static constexpr unsigned long long kFlushToZero = 1ull << 24;
  unsigned long long saved_;
#else
  DenormalGuard() = default;
#endif

public:
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;
};

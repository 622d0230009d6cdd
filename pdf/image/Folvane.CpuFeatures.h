#pragma once
// Processor features for the decoders' vector loops, probed once at the first question. Not by
// target clones or __builtin_cpu_supports: those probe the processor in a constructor at every
// start of the program, which costs each command a tenth of a millisecond in a virtual machine.
// Any thread may call.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FV_CPU_X86 1
#include <cpuid.h>

// SSSE3 there.
inline bool FvCpuHasSsse3()
{
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0;
  }();
  return has;
}

// AVX2 there and its registers kept by the system.
inline bool FvCpuHasAvx2()
{
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return false;  // XMM and YMM state
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
  }();
  return has;
}
#endif

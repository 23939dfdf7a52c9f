#pragma once
// Whether a hot function is built twice, for AVX2 and for the x86-64 baseline, with the choice
// between them made once at load through GCC's target versions. Both versions give the same bits.
// Clang builds (the fuzz target) and sanitizer builds keep the baseline only: the choice is made
// before a sanitizer's run-time is set up, and ThreadSanitizer crashed on it at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define TROMBULATO_AVX2_AT_LOAD 1
#endif

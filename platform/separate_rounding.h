#pragma once
// Included by a file whose floating-point results must not depend on the compiler's flags: from
// here on every product is rounded on its own, never fused with an add, so every machine and
// every build gives the same bits.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#pragma once
// libsoxr, loaded the first time a conversion needs it. Most runs never do (the polyphase filter
// takes every chip rate to the usual output rates), and loading the library with its OpenMP
// run-time costs every start about a third of a millisecond.

#include <soxr.h>

namespace trombulato {

struct SoxrLibrary {
  decltype(&soxr_io_spec) ioSpec;
  decltype(&soxr_quality_spec) qualitySpec;
  decltype(&soxr_create) create;
  decltype(&soxr_process) process;
  decltype(&soxr_delete) destroy;
};

// The library's functions, or null when it cannot be loaded (the conversion then fails as one
// the library refused).
const SoxrLibrary* LoadSoxr();

}  // namespace trombulato

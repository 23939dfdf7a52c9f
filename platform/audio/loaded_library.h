#pragma once
// Libraries taken at run time (dlopen), when a tool first needs them: only their headers are
// taken at build time, so a program that never plays or converts does not load them.

#include <dlfcn.h>

namespace trombulato {

// Sets `function` to the library's symbol `name`; false when the library has none.
template <typename Function>
bool ResolveSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace trombulato

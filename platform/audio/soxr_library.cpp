#include "platform/audio/soxr_library.h"

#include <dlfcn.h>

namespace trombulato {
namespace {

// The library's file by its ABI version, as the dynamic linker would have named it.
constexpr const char* kSoxrFile = "libsoxr.so.0";

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const SoxrLibrary* Open() {
  static SoxrLibrary functions;
  void* library = dlopen(kSoxrFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  SoxrLibrary& f = functions;
  if (!Resolve(library, "soxr_io_spec", f.ioSpec) ||
      !Resolve(library, "soxr_quality_spec", f.qualitySpec) ||
      !Resolve(library, "soxr_create", f.create) || !Resolve(library, "soxr_process", f.process) ||
      !Resolve(library, "soxr_delete", f.destroy)) {
    dlclose(library);
    return nullptr;
  }
  return &functions;  // kept loaded for the life of the process
}

}  // namespace

const SoxrLibrary* LoadSoxr() {
  static const SoxrLibrary* const library = Open();
  return library;
}

}  // namespace trombulato

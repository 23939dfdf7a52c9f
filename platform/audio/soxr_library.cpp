#include "platform/audio/soxr_library.h"

#include "platform/audio/loaded_library.h"

namespace trombulato {
namespace {

// The library's file by its ABI version, as the dynamic linker would have named it.
constexpr const char* kSoxrFile = "libsoxr.so.0";

const SoxrLibrary* Open() {
  static SoxrLibrary functions;
  void* library = dlopen(kSoxrFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  SoxrLibrary& f = functions;
  if (!ResolveSymbol(library, "soxr_io_spec", f.ioSpec) ||
      !ResolveSymbol(library, "soxr_quality_spec", f.qualitySpec) ||
      !ResolveSymbol(library, "soxr_create", f.create) ||
      !ResolveSymbol(library, "soxr_process", f.process) ||
      !ResolveSymbol(library, "soxr_delete", f.destroy)) {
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

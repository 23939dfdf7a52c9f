#include "platform/audio/sdl_library.h"

#include <dlfcn.h>

namespace trombulato {
namespace {

// The library's file by its ABI version, as the dynamic linker would have named it.
constexpr const char* kSdlFile = "libSDL2-2.0.so.0";

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const SdlLibrary* Open() {
  static SdlLibrary functions;
  void* library = dlopen(kSdlFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  SdlLibrary& f = functions;
  if (!Resolve(library, "SDL_SetHint", f.setHint) ||
      !Resolve(library, "SDL_InitSubSystem", f.initSubSystem) ||
      !Resolve(library, "SDL_QuitSubSystem", f.quitSubSystem) ||
      !Resolve(library, "SDL_GetError", f.getError) ||
      !Resolve(library, "SDL_OpenAudioDevice", f.openAudioDevice) ||
      !Resolve(library, "SDL_CloseAudioDevice", f.closeAudioDevice) ||
      !Resolve(library, "SDL_PauseAudioDevice", f.pauseAudioDevice) ||
      !Resolve(library, "SDL_GetCurrentAudioDriver", f.getCurrentAudioDriver)) {
    dlclose(library);
    return nullptr;
  }
  return &functions;  // kept loaded for the life of the process
}

}  // namespace

const SdlLibrary* LoadSdl() {
  static const SdlLibrary* const library = Open();
  return library;
}

}  // namespace trombulato

#include "platform/audio/sdl_library.h"

#include "platform/audio/loaded_library.h"

namespace trombulato {
namespace {

// The library's file by its ABI version, as the dynamic linker would have named it.
constexpr const char* kSdlFile = "libSDL2-2.0.so.0";

const SdlLibrary* Open() {
  static SdlLibrary functions;
  void* library = dlopen(kSdlFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  SdlLibrary& f = functions;
  if (!ResolveSymbol(library, "SDL_SetHint", f.setHint) ||
      !ResolveSymbol(library, "SDL_InitSubSystem", f.initSubSystem) ||
      !ResolveSymbol(library, "SDL_QuitSubSystem", f.quitSubSystem) ||
      !ResolveSymbol(library, "SDL_GetError", f.getError) ||
      !ResolveSymbol(library, "SDL_OpenAudioDevice", f.openAudioDevice) ||
      !ResolveSymbol(library, "SDL_CloseAudioDevice", f.closeAudioDevice) ||
      !ResolveSymbol(library, "SDL_PauseAudioDevice", f.pauseAudioDevice) ||
      !ResolveSymbol(library, "SDL_GetCurrentAudioDriver", f.getCurrentAudioDriver)) {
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

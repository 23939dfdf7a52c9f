#pragma once
// SDL2's audio, loaded the first time a program opens the sound device. Linking it would load
// the library with everything it stands on (the display's and the sound servers' client
// libraries, some forty) into every start, a renderer's too: about 3 ms of each.

#include <SDL.h>

namespace trombulato {

struct SdlLibrary {
  decltype(&SDL_SetHint) setHint;
  decltype(&SDL_InitSubSystem) initSubSystem;
  decltype(&SDL_QuitSubSystem) quitSubSystem;
  decltype(&SDL_GetError) getError;
  decltype(&SDL_OpenAudioDevice) openAudioDevice;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) getCurrentAudioDriver;
};

// The library's functions, or null when it cannot be loaded (no sound device then).
const SdlLibrary* LoadSdl();

}  // namespace trombulato

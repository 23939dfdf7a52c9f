/*
 * Takes a module file from its path to the bytes a load is given, in two steps that share one
 * ModuleInput: reading fills it, accepting judges its bytes and may replace them. Accepting
 * therefore needs a successful read first. The message is written only on failure.
 */
#include "tools/common/front_door.h"

#include "tools/common/module_format.h"

namespace trombulato::tools {

bool ReadModuleInput(const std::string& path, const std::string& shown, ModuleInput* input,
                     std::string* message) {
  input->path = path;
  input->shown = shown;
  std::string why;
  if (ReadModuleFile(path, &input->file, &why)) return true;
  *message = "cannot open " + shown + ": " + why;
  return false;
}

bool AcceptModuleInput(ModuleInput* input, bool force, std::string* message) {
  const ModuleRecognition recognition = RecogniseModule(input->file.bytes);
  switch (recognition.verdict) {
    case ModuleVerdict::kPlayable: return true;
    case ModuleVerdict::kVariant:
      // The verdict kVariant comes only after FindModVariant found one in these same bytes, so the
      // optional holds a value when it is dereferenced.
      input->variant = FindModVariant(input->file.bytes);
      input->file.bytes = ToPlayerLayout(input->file.bytes, *input->variant);
      return true;
    case ModuleVerdict::kImplausible:
      if (force) return true;
      break;
    default: break;
  }
  *message = "cannot load " + input->shown + ": " + RefusalText(recognition);
  return false;
}

bool OpenModuleInput(const std::string& path, const std::string& shown, bool force,
                     ModuleInput* input, std::string* message) {
  return ReadModuleInput(path, shown, input, message) && AcceptModuleInput(input, force, message);
}

}  // namespace trombulato::tools

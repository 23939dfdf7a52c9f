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

bool AcceptModuleInput(const ModuleInput& input, bool force, std::string* message) {
  if (force) return true;
  const ModuleRecognition recognition = RecogniseModule(input.file.bytes);
  if (recognition.verdict == ModuleVerdict::kPlayable) return true;
  *message = "cannot load " + input.shown + ": " + RefusalText(recognition);
  return false;
}

bool OpenModuleInput(const std::string& path, const std::string& shown, bool force,
                     ModuleInput* input, std::string* message) {
  return ReadModuleInput(path, shown, input, message) && AcceptModuleInput(*input, force, message);
}

}  // namespace trombulato::tools

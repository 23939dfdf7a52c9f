#pragma once
// The project's demo tune: "Quirky Bazaar", a short loop in A minor on six channels.

#include <cstdint>
#include <vector>

#include "tools/make-demo/module_writer.h"

namespace trombulato::demo {

Module DemoModule();
std::vector<uint8_t> DemoModuleBytes();

}  // namespace trombulato::demo

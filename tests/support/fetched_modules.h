#pragma once
// The real modules that scripts/fetch-modules unpacks from Debian's game-data packages.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trombulato::testing {

// TROMBULATO_MODULES, else ~/.cache/trombulato/modules.
std::filesystem::path FetchedModulesDir();
// Every *.mod file (any case) below that folder (or below `dir`), sorted by path; empty when it is
// missing.
std::vector<std::filesystem::path> FetchedModules();
std::vector<std::filesystem::path> FetchedModules(const std::filesystem::path& dir);
// Whether the suite runs in CI (the CI variable is set), where missing modules are a failure.
bool InCi();
// What a test says when the modules are missing.
std::string MissingModulesMessage();
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

}  // namespace trombulato::testing

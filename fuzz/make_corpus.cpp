// Writes the fuzz targets' seed corpus: small modules made with the test module builder, one for
// every signature, the 15-sample layout, every effect command and sub-command, and a few damaged
// files; and, given the folder of the fetched real modules, each of them cut to its first pattern
// ("real-" and its name). Files whose names start with "regress-" are cases a fuzzer once broke;
// they are kept as found and this program leaves them alone.
//
//   trombulato_fuzz_corpus FOLDER [MODULES_FOLDER]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/first_pattern.h"
#include "tests/support/fetched_modules.h"
#include "tests/support/module_builder.h"

namespace trombulato {
namespace {

// A real seed's samples in all: enough for loops at their own proportions, and small enough that
// the fast target takes the seed.
constexpr uint32_t kRealSampleBytes = 2048;

constexpr uint16_t kNotes[] = {428, 381, 339, 320, 285, 254, 226, 214};

std::vector<uint8_t> Wave(size_t bytes, int step) {
  std::vector<uint8_t> w(bytes);
  for (size_t i = 0; i < bytes; ++i) w[i] = static_cast<uint8_t>((int(i) * step) & 0xFF);
  return w;
}

// Two samples, a looping one and a one-shot one, and a first pattern of notes on every channel.
ModuleBuilder Song(ModuleBuilder b) {
  b.Sample(1, Wave(64, 8), 48, 8, 24);
  b.Sample(2, Wave(40, 13), 64, 0, 0, 3);
  b.Orders({0, 1});
  for (int row = 0; row < ModuleBuilder::kRows; row += 4) {
    for (int c = 0; c < b.channels(); ++c) {
      b.SetCell(0, row, c, static_cast<uint8_t>(1 + (row / 4 + c) % 2), kNotes[(row / 4 + c) % 8]);
    }
  }
  return b;
}

// One effect through the rows of pattern 1: with a note, without one, and with a fresh sample.
// Pattern 1 plays first, so that the effect comes within the first rows (the fast target plays
// about ten of them, the slow one three seconds).
ModuleBuilder EffectSong(uint8_t command, const std::vector<uint8_t>& parameters) {
  ModuleBuilder b = Song(ModuleBuilder("M.K."));
  b.Orders({1, 0});
  int row = 0;
  for (uint8_t parameter : parameters) {
    b.SetCell(1, row, 0, 1, kNotes[row % 8], command, parameter);
    b.SetCell(1, row + 1, 0, 0, 0, command, parameter);
    b.SetCell(1, row + 2, 1, 2, 0, command, parameter);
    b.SetCell(1, row + 2, 2, 0, kNotes[(row + 3) % 8], command, parameter);
    row += 4;
  }
  return b;
}

struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  for (const char* signature : {"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"}) {
    std::string name = std::string("signature-") + signature;
    for (char& ch : name) {
      if (ch == '.') ch = '_';
    }
    seeds.push_back({name, Song(ModuleBuilder(signature)).Build()});
  }
  // A signature in the wrong case is no signature: the bytes are read in the 15-sample layout.
  seeds.push_back({"no-signature-m_k_", Song(ModuleBuilder("m.k.")).Build()});
  {
    ModuleBuilder b = ModuleBuilder::FifteenSample();
    b.Sample(1, Wave(64, 8), 40, 10, 30);  // loop fields in bytes in this layout
    b.Sample(15, Wave(32, 5), 64);
    b.Orders({0, 0});
    for (int row = 0; row < ModuleBuilder::kRows; row += 2) {
      b.SetCell(0, row, row % 4, row % 3 == 0 ? 15 : 1, kNotes[row % 8]);
    }
    b.SetCell(0, 5, 1, 20, 300);  // a sample number this layout does not have
    seeds.push_back({"fifteen-samples", b.Build()});
  }

  // Every command with parameters that reach its ends.
  const std::vector<std::vector<uint8_t>> parameters = {
      {0x37, 0xF1, 0x00},              // 0 arpeggio
      {0x04, 0xFF},                    // 1 portamento up
      {0x04, 0xFF},                    // 2 portamento down
      {0x08, 0x00, 0xFF},              // 3 tone portamento
      {0x48, 0xFF, 0x00},              // 4 vibrato
      {0x30, 0x0F, 0xF3},              // 5 tone portamento and volume slide
      {0x30, 0x0F, 0xF3},              // 6 vibrato and volume slide
      {0x44, 0x00},                    // 7 (none)
      {0x80, 0x00},                    // 8 (none)
      {0x01, 0xFF, 0x00},              // 9 sample offset
      {0x0F, 0xF0, 0x11},              // A volume slide
      {0x00, 0x01, 0x7F},              // B position jump
      {0x40, 0xFF, 0x00},              // C set volume
      {0x10, 0x63, 0x64},              // D pattern break
      {0x00},                          // E: below
      {0x01, 0x1F, 0x20, 0xFF, 0x00},  // F speed and tempo
  };
  for (uint8_t command = 0; command < 16; ++command) {
    if (command == 0xE) continue;
    char name[32];
    std::snprintf(name, sizeof name, "effect-%X", command);
    seeds.push_back({name, EffectSong(command, parameters[command]).Build()});
  }
  for (uint8_t sub = 0; sub < 16; ++sub) {
    char name[32];
    std::snprintf(name, sizeof name, "effect-E%X", sub);
    const uint8_t high = static_cast<uint8_t>(sub << 4);
    seeds.push_back(
        {name, EffectSong(0xE, {static_cast<uint8_t>(high | 0x1), static_cast<uint8_t>(high | 0x3),
                                static_cast<uint8_t>(high | 0xF), high})
                   .Build()});
  }

  // Damage.
  const std::vector<uint8_t> whole = Song(ModuleBuilder("M.K.")).Build();
  seeds.push_back({"cut-in-header", std::vector<uint8_t>(whole.begin(), whole.begin() + 599)});
  seeds.push_back({"cut-in-patterns", std::vector<uint8_t>(whole.begin(), whole.begin() + 1600)});
  seeds.push_back({"cut-in-samples", std::vector<uint8_t>(whole.begin(), whole.end() - 30)});
  {
    ModuleBuilder b = Song(ModuleBuilder("M.K."));
    SampleRecord& r = b.RecordAt(3);
    r.lengthWords = 0xFFFF;  // longer than a 16-bit byte length holds; data ends early
    r.loopStart = 0xFFF0;
    r.loopLength = 0x0020;
    r.finetune = 0xF3;
    r.volume = 0xFF;
    b.Data(3, Wave(100, 3));
    seeds.push_back({"damaged-records", b.Build()});
  }
  {
    ModuleBuilder b = Song(ModuleBuilder("M.K."));
    b.SongLength(200).Restart(127);
    b.SetCell(0, 0, 0, 31, 4095, 0xB, 0xFF);
    b.SetCell(0, 1, 1, 255, 1, 0xD, 0xFF);
    seeds.push_back({"damaged-song", b.Build()});
  }
  {
    ModuleBuilder b("M.K.");
    b.Sample(1, Wave(16, 9));
    b.Orders({0, 255}).Order(127, 255);  // 256 patterns: four whole 64 KB pieces
    b.SetCell(255, 63, 3, 1, 113, 0xF, 0x01);
    seeds.push_back({"order-255", b.Build()});
  }
  return seeds;
}

std::vector<Seed> RealSeeds(const std::filesystem::path& folder) {
  std::vector<Seed> seeds;
  for (const std::filesystem::path& file : testing::FetchedModules(folder)) {
    std::vector<uint8_t> cut = CutToFirstPattern(testing::ReadWholeFile(file), kRealSampleBytes);
    if (!cut.empty()) seeds.push_back({"real-" + file.stem().string(), std::move(cut)});
  }
  return seeds;
}

}  // namespace
}  // namespace trombulato

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [MODULES_FOLDER]\n", argv[0]);
    return 2;
  }
  std::vector<trombulato::Seed> seeds = trombulato::Seeds();
  if (argc == 3) {
    const std::vector<trombulato::Seed> real = trombulato::RealSeeds(argv[2]);
    if (real.empty()) {
      std::fprintf(stderr, "no modules in %s\n", argv[2]);
      return 1;
    }
    seeds.insert(seeds.end(), real.begin(), real.end());
  }
  for (const trombulato::Seed& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

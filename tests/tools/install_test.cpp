// `cmake --install` of the built tree into a temporary prefix: the programs in bin/ run from
// there, the completions of the programs with options are in place, and each program has a
// manual page that man reads with every section a page of its kind has, in their order, its
// description said once, and its examples, run in a folder that holds what they name, doing what
// they say.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/tools/run_fixture.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

using testing::ProcessOutcome;
using testing::RunProgram;
using testing::TempFolder;
namespace fs = std::filesystem;

const char* const kPrograms[] = {"trombulato",     "trombulato-render", "trombulato-play",
                                 "trombulato-run", "trombulato-ctl",    "trombulato-make-demo"};

fs::path Install(const TempFolder& dir) {
  const fs::path prefix = dir.path / "prefix";
  const ProcessOutcome install = RunProgram(
      "cmake", {"--install", TROMBULATO_BINARY_DIR, "--prefix", prefix.string()}, dir.path);
  EXPECT_EQ(install.status, 0) << install.out << install.err;
  return prefix;
}

// The page as man shows it in a plain terminal, wide enough that no line of an example wraps.
std::string ManPage(const fs::path& prefix, const std::string& program, const fs::path& folder) {
  const ProcessOutcome man =
      RunProgram("man", {"-l", (prefix / "share/man/man1" / (program + ".1")).string()}, folder,
                 {"MANPAGER=cat", "MANWIDTH=200", "LANG=C", "LC_ALL=C"});
  EXPECT_EQ(man.status, 0) << man.err;
  return man.out;
}

TEST(Install, ProgramsAndCompletion) {
  TempFolder dir;
  const fs::path prefix = Install(dir);
  for (const std::string program : kPrograms) {
    SCOPED_TRACE(program);
    const ProcessOutcome version =
        RunProgram((prefix / "bin" / program).string(), {"--version"}, dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with(program + " ")) << version.out;
  }
  for (const char* program :
       {"trombulato-render", "trombulato-run", "trombulato-play", "trombulato-ctl"}) {
    EXPECT_TRUE(fs::exists(prefix / "share/bash-completion/completions" / program)) << program;
  }
}

// Two order positions of about two seconds each, and what the examples name beside it.
void WriteExampleFolder(const fs::path& folder) {
  ModuleBuilder b;
  b.Title("example").Sample(1, testing::SquareWave(), 64, 0, 32).Orders({0, 1});
  for (int p = 0; p < 2; ++p) {
    b.SetCell(p, 0, 0, 1, 428, 0xF, 3);
    b.SetCell(p, 16, 1, 1, 320);
    b.SetCell(p, 31, 2, 0, 0, 0xD, 0);
  }
  testing::WriteFile(folder / "song.mod", b.Build());
  testing::WriteFile(folder / "other.mod", b.Title("other").Build());
  fs::create_directories(folder / "songs" / "more");
  testing::WriteFile(folder / "songs" / "more" / "one.mod", b.Title("one").Build());
  fs::create_directory(folder / "sounds");
  testing::WriteEffect(folder / "sounds" / "beep.wav", testing::kBeepRate, 0.2);
}

struct PageCase {
  const char* program;
  std::vector<std::string> made;  // files the examples leave in their folder
};

void PrintTo(const PageCase& c, std::ostream* out) {
  *out << c.program;
}

class ManualPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManualPages, HaveEverySectionTheirDescriptionOnceAndExamplesThatRun) {
  const std::string program = GetParam().program;
  TempFolder dir;
  const fs::path prefix = Install(dir);
  const std::string page = ManPage(prefix, program, dir.path);

  // The sections, each once and in the order of manual pages.
  std::vector<std::string> sections;
  std::smatch m;
  for (auto at = page.cbegin();
       std::regex_search(at, page.cend(), m, std::regex(R"((^|\n)([A-Z][A-Z ]+)\n)"));
       at = m[0].second) {
    sections.push_back(m[2]);
  }
  std::vector<std::string> expected = {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"};
  if (program == "trombulato-play") expected.push_back("KEYS");
  expected.insert(expected.end(), {"EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"});
  if (program == "trombulato-ctl") expected.insert(expected.begin() + 3, "REQUESTS");
  EXPECT_EQ(sections, expected) << page;
  EXPECT_NE(page.find("\n       " + program + " - "), std::string::npos) << page;

  // The description's first sentence, and no other of its sentences, said twice.
  const size_t description = page.find("\nDESCRIPTION\n");
  const size_t options = page.find("\nOPTIONS\n");
  ASSERT_LT(description, options);
  std::string text = page.substr(description + 13, options - description - 13);
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(". ", start);
    if (end == std::string::npos) end = text.size();
    const std::string sentence = text.substr(start, end - start);
    if (sentence.size() > 20) {
      EXPECT_EQ(page.find(sentence, page.find(sentence) + 1), std::string::npos)
          << "said twice: " << sentence;
    }
    start = end + 2;
  }

  // The examples, run one after the other in one shell as a person would type them.
  const size_t examples = page.find("\nEXAMPLES\n");
  const size_t seeAlso = page.find("\nSEE ALSO\n");
  ASSERT_LT(examples, seeAlso);
  const std::string shown = page.substr(examples, seeAlso - examples);
  std::string script = "set -e\n";
  int commands = 0;
  for (auto at = shown.cbegin();
       std::regex_search(at, shown.cend(), m, std::regex(R"(\n +\$ ([^\n]+))")); at = m[0].second) {
    script += std::string(m[1]) + "\n";
    ++commands;
  }
  EXPECT_GE(commands, 2) << shown;
  const fs::path folder = dir.path / "examples";
  fs::create_directory(folder);
  WriteExampleFolder(folder);
  const ProcessOutcome run =
      RunProgram("bash", {"-c", script}, folder,
                 {"PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin",
                  "XDG_RUNTIME_DIR=" + dir.path.string(), "HOME=" + dir.path.string()});
  EXPECT_EQ(run.status, 0) << script << run.out << run.err;
  for (const std::string& file : GetParam().made) {
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ManualPages,
    ::testing::Values(PageCase{"trombulato", {"demo/data001.dat", "demo/data002.dat"}},
                      PageCase{"trombulato-render",
                               {"song.flac", "rendered/song.wav", "rendered/other.wav", "part.ogg",
                                "without-2.flac", "samples/01.wav", "channels/song-ch4.wav",
                                "ten.flac", "best.mp3"}},
                      PageCase{"trombulato-play", {}}, PageCase{"trombulato-run", {}},
                      PageCase{"trombulato-ctl", {}},
                      PageCase{"trombulato-make-demo", {"demo/data001.dat"}}),
    [](const auto& info) {
      std::string name = info.param.program;
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace trombulato

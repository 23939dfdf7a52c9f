// The launcher as a real process: the program trombulato in a fresh folder with the demo module and
// a child script that notes when it started, on SDL's dummy sound driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace trombulato {
namespace {

namespace fs = std::filesystem;

const std::string kLauncher = TROMBULATO_BINARY_DIR "/launcher/trombulato";
const std::string kMakeDemo = TROMBULATO_BINARY_DIR "/tools/make-demo/trombulato-make-demo";

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int status = -1;  // the exit code, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs the program in the folder with stdout and stderr in files (stdout: `stdoutPath` instead
// when given), with SDL's dummy driver, and waits at most 30 s.
Outcome Launch(const fs::path& folder, const std::vector<std::string>& args,
               const std::string& stdoutPath = "") {
  const fs::path outPath = stdoutPath.empty() ? folder / "stdout.txt" : fs::path(stdoutPath);
  const fs::path errPath = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {"timeout", "30", kLauncher};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  Outcome o;
  if (posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutPath.empty()) o.out = ReadFile(outPath);
  o.err = ReadFile(errPath);
  return o;
}

class LauncherProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trombulato-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    ASSERT_EQ(std::system((kMakeDemo + " " + folder.string() + " > /dev/null").c_str()), 0);
    // The child notes its start on the wall clock and ends at once.
    const fs::path child = folder / "data002.dat";
    std::ofstream(child) << "#!/bin/sh\ndate +%s.%N > started\necho child-ran\n";
    fs::permissions(child, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
};

const std::string kBannerLine = "TRoMBuLaTo By QuiRKo\n";
const std::string kClosing =
    "organiza bazza lel\xC3\xB4v\xC3\xB6"
    "da demt\xC3\xB3!?\n\n";

TEST_F(LauncherProcess, PlaysRunsTheChildAfterFourSecondsAndCloses) {
  const double start = WallSeconds();
  const Outcome o = Launch(folder, {});
  const double end = WallSeconds();
  EXPECT_EQ(o.status, 0) << o.err;
  // Standard output is a file: no clearing sequences, only the lines (the child's among them).
  EXPECT_EQ(o.out, kBannerLine + "child-ran\n" + kClosing);
  EXPECT_EQ(o.err, "");
  const std::string started = ReadFile(folder / "started");
  ASSERT_FALSE(started.empty()) << "the child did not run";
  const double childAfter = std::stod(started) - start;
  EXPECT_GE(childAfter, 3.9);
  EXPECT_LE(childAfter, 6.5);  // 4 to 5 s on an idle machine; room for a loaded one
  EXPECT_LT(end - start, 15.0);
}

// A failed banner, signals and the other faults of the process are rows of the fault table
// (tests/faults/fault_table_test.cpp).

TEST_F(LauncherProcess, AnswersHelpAndVersionAndRefusesOtherArguments) {
  const Outcome help = Launch(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: trombulato\n", 0), 0u) << help.out;
  const Outcome version = Launch(folder, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("trombulato ", 0), 0u) << version.out;
  const Outcome wrong = Launch(folder, {"data001.dat"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("takes none"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fs::exists(folder / "started"));  // none of them played or ran the child
}

}  // namespace
}  // namespace trombulato

// The console service: code page 437 to UTF-8, the host console on pipes and a terminal, and the
// in-memory screen of the tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/host_console.h"
#include "platform/pc.h"
#include "platform/screen_console.h"

namespace trombulato {
namespace {

TEST(Cp437, ConvertsEachByteToItsGlyph) {
  struct Case {
    uint8_t byte;
    std::string utf8;
  };
  const Case cases[] = {
      {'A', "A"},       {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x93, "\u00F4"},
      {0x94, "\u00F6"}, {0xA2, "\u00F3"}, {0xB0, "\u2591"}, {0xC5, "\u253C"},
      {0xE1, "\u00DF"}, {0xFB, "\u221A"}, {0xFF, "\u00A0"}, {'\r', "\r"},
  };
  for (const Case& c : cases) {
    // The cast to char keeps the bit pattern, so 0x80 and above reach the converter as negative
    // values where char is signed. 0x7F must give a glyph, while '\r' must stay a control
    // character.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
        << "byte " << int{c.byte};
  }
}

// Owns both ends of a pipe; -1 marks an end already closed, so the destructor doesn't close it
// twice.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  std::string Drain() {
    // The write end has to close first: read returns 0 only when no writer is left, and the loop
    // below would otherwise block for good.
    close(fds[1]);
    fds[1] = -1;
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    return out;
  }
  int fds[2] = {-1, -1};
};

TEST(HostConsole, WritesUtf8LinesAndNoClearingIntoAPipe) {
  Pipe p;
  HostConsole console(p.fds[1]);
  EXPECT_EQ(console.WriteLine("caf\x82"), 0);
  console.ClearScreen();
  EXPECT_EQ(console.WriteLineEnd(), 0);
  // One newline ends the text and the other is WriteLineEnd's; ClearScreen adds no bytes.
  EXPECT_EQ(p.Drain(), "caf\u00E9\n\n");
}

TEST(HostConsole, AReaderThatWentAwayIsAnErrorNotTheEnd) {
  Pipe p;
  // With no reader left, a write raises SIGPIPE, whose default action kills the process before
  // EPIPE can be checked.
  close(p.fds[0]);
  p.fds[0] = -1;
  HostConsole console(p.fds[1]);
  EXPECT_EQ(console.WriteLine("lost"), EPIPE);  // the process is still here to see it
}

TEST(HostConsole, AFullDeviceReportsItsErrorNumber) {
  // Opening this device succeeds and each write to it fails, so the error comes from the write
  // itself.
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  HostConsole console(fd);
  EXPECT_EQ(console.WriteLine("x"), ENOSPC);
  close(fd);
}

TEST(HostConsole, ClearsATerminalWithItsEscapeSequence) {
  // A pseudo-terminal: what the console writes to the terminal side is read back from the master.
  // O_NOCTTY keeps it from becoming the test's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  HostConsole console(terminal);
  console.ClearScreen();
  char buffer[32];
  const ssize_t n = read(master, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "\x1b[H\x1b[2J");
  close(terminal);
  close(master);
}

TEST(ScreenConsole, WritesLikeATeletypeAndScrollsBelowTheLastRow) {
  ScreenConsole screen;
  screen.WriteLine(std::string(81, 'a'));  // runs on into the next row
  EXPECT_EQ(screen.Row(0), std::string(80, 'a'));
  EXPECT_EQ(screen.Row(1), "a");
  EXPECT_EQ(screen.cursorRow(), 2);
  for (int i = 0; i < 24; ++i) screen.WriteLine("line " + std::to_string(i));
  EXPECT_EQ(screen.Row(0), "line 0");  // the two rows of a went off the top
  EXPECT_EQ(screen.Row(23), "line 23");
  EXPECT_EQ(screen.Row(24), "");
  screen.ClearScreen();
  EXPECT_TRUE(screen.Blank());
  EXPECT_EQ(screen.cursorRow(), 0);
}

TEST(ScreenConsole, TheWaitRunsTheMachinesClock) {
  EmulatedPc pc;
  ScreenConsole screen(&pc);
  screen.Wait(250);
  // Exact equality works because the wait advances emulated time, not the wall clock.
  EXPECT_EQ(pc.now(), 250 * (kTimeUnitsPerSecond / 1000));
  EXPECT_EQ(screen.transcript(), (std::vector<std::string>{"wait 250"}));
}

}  // namespace
}  // namespace trombulato

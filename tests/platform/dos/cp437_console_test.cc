/*
 * Checks how bytes of code page 437 are turned into UTF-8 and when the console passes its output
 * on. The conversion is tested directly; the console writes to a pipe, whose other end shows what
 * has arrived so far, or to a pseudo-terminal, the one place where a clearing of the screen may
 * send anything.
 */
#include "platform/dos/cp437_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/host/posix_file_system.h"
#include "platform/host/start_up.h"

namespace kalder {
namespace {

TEST(Cp437Console, ShowsHighAndControlBytesAsCodePage437) {
  // Control bytes become their pictures, so an escape sequence arrives as harmless text: 1b [2J
  // shows as ←[2J. The zero byte shows as a space, and its case gives a length because a plain
  // literal would end there.
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"Plain text ~!", "Plain text ~!"},
      {"\xdb\xdf\xdc\xfa \xb0\xb1\xb2", "█▀▄· ░▒▓"},
      {"\x80\x9b\xa8\xe1\xe3\xfe\xff", "Ç¢¿ßπ■\u00a0"},
      {"\x01\x07\x08\x09\x0a\x0d\x1a\x1b[2J\x1f\x7f", "☺•◘○◙♪→←[2J▼⌂"},
      {std::string("a\0b", 3), "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(cp437ToUtf8(c.bytes), c.shown);
  }
}

TEST(Cp437Console, NoByteReachesTheTerminalAsAControlCode) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  std::string shown = cp437ToUtf8(every);
  for (char c : shown) {
    // Where char is signed, the UTF-8 bytes above 127 would be negative and fail the comparison
    // below.
    auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 32 && byte != 127) << "byte " << int{byte};
  }
}

// Everything written to the write end of a pipe, read once the console is done.
class Cp437ConsoleOnPipe : public ::testing::Test {
 protected:
  Cp437ConsoleOnPipe() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
  }
  // A descriptor closed earlier is set to -1, so that it is not closed a second time here.
  ~Cp437ConsoleOnPipe() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  std::string drain() {
    // The write end must go first: read() reports the end of a pipe only when no writer is left,
    // and would otherwise wait forever.
    close(fds_[1]);
    fds_[1] = -1;
    std::string bytes;
    char block[256];
    for (ssize_t got; (got = read(fds_[0], block, sizeof block)) > 0;) bytes.append(block, got);
    return bytes;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(Cp437ConsoleOnPipe, WritesLinesWithLfAndNoClearWhenNotATerminal) {
  std::unique_ptr<File> screen = PosixFileSystem::descriptorFile(fds_[1]);
  Cp437Console console(*screen);
  console.clearScreen();
  console.write("Total:");
  console.writeLine(" 7 \xdb");
  console.writeLine("");
  console.bell();
  console.clearScreen();
  // The console still exists here, so everything must have been handed over before; the bell and
  // the second clearScreen() see to that.
  EXPECT_EQ(drain(), "Total: 7 █\n\n\a");
}

// Lines are kept and reach the system together: at a clearing of the screen, a bell, a flush,
// when a block is full, and when the console goes.
TEST_F(Cp437ConsoleOnPipe, KeepsLinesUntilTheScreenIsHandedOver) {
  std::unique_ptr<File> screen = PosixFileSystem::descriptorFile(fds_[1]);
  auto arrived = [&] {
    pollfd ready{fds_[0], POLLIN, 0};
    // A timeout of 0 asks without waiting.
    return poll(&ready, 1, 0) == 1;
  };
  {
    Cp437Console console(*screen);
    console.writeLine("kept");
    EXPECT_FALSE(arrived());
    console.flush();
    EXPECT_TRUE(arrived());
    char block[16];
    // Reads "kept" and its line feed, which empties the pipe for the next check.
    EXPECT_EQ(read(fds_[0], block, sizeof block), 5);
    // With its line feed this is one byte more than a block, and the read below expects all of it,
    // so no remainder is kept back.
    console.writeLine(std::string(Cp437Console::kScreenBlock, 'x'));
    EXPECT_TRUE(arrived());
    char rest[Cp437Console::kScreenBlock + 1];
    EXPECT_EQ(read(fds_[0], rest, sizeof rest), static_cast<ssize_t>(sizeof rest));
    console.writeLine("at the end");
    EXPECT_FALSE(arrived());
  }
  EXPECT_EQ(drain(), "at the end\n");
}

// Without prepareProcess() the first write would kill the test process with SIGPIPE: getting
// past the writes is what this test checks.
TEST_F(Cp437ConsoleOnPipe, AClosedReaderIsIgnoredOnceBrokenPipesAre) {
  prepareProcess();
  close(fds_[0]);
  fds_[0] = -1;
  std::unique_ptr<File> screen = PosixFileSystem::descriptorFile(fds_[1]);
  Cp437Console console(*screen);
  console.writeLine("nobody reads this");
  // The bell hands over the kept line, so the first write to the broken pipe happens here and the
  // next when the console goes.
  console.bell();
  console.writeLine("nor this");
}

TEST(Cp437Console, ClearsATerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    std::unique_ptr<File> screen = PosixFileSystem::descriptorFile(slave);
    Cp437Console console(*screen);
    console.clearScreen();
  }
  // Cursor to the top left corner, then erase the display.
  const std::string expected = "\x1b[H\x1b[2J";
  std::string bytes;
  pollfd ready{master, POLLIN, 0};
  // The bytes may come in pieces; five seconds without any ends the loop and lets the comparison
  // fail.
  while (bytes.size() < expected.size() && poll(&ready, 1, 5000) == 1) {
    char block[64];
    ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;
    bytes.append(block, got);
  }
  EXPECT_EQ(bytes, expected);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace kalder

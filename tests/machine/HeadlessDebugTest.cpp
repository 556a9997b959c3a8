// kavor-headless's debugging options on a five-instruction ROM: breakpoints,
// watchpoints, the trace and its start, and their bad arguments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// F800 LDA #$41; F802 STA $0300; F805 LDA $BFE1; F808 STA $BFE0; F80B JMP $F800
const std::string Code("\xA9\x41\x8D\x00\x03\xAD\xE1\xBF\x8D\xE0\xBF\x4C\x00\xF8", 14);

struct TOutcome {
  int Status;
  std::string Out, Err;
};

class HeadlessDebugTest : public ::testing::Test {
 protected:
  fs::path Dir = fs::temp_directory_path() / ("kavor-hdebug-" + std::to_string(::getpid()));

  HeadlessDebugTest() {
    fs::create_directories(Dir);
    Write("CHRGEN.rom", std::string(2048, '\0'));
    for (const char* name : {"BAS01.rom", "BAS02.rom", "BAS03.rom", "BAS04.rom", "EXMD.rom"})
      Write(name, std::string(2048, '\xEA'));
    std::string velmon(2048, '\xEA');
    velmon.replace(0, Code.size(), Code);
    velmon[0x7FC] = 0x00;
    velmon[0x7FD] = '\xF8';
    Write("Velmon.rom", velmon);
    Write("test.lbl", "al 00F805 .READ\nal 00F80B .LOOP\n");
  }
  ~HeadlessDebugTest() override {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  void Write(const std::string& name, const std::string& bytes) { std::ofstream(Dir / name, std::ios::binary) << bytes; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }

  // Runs the tool on the test ROMs; arguments are quoted for the shell.
  TOutcome Tool(const std::vector<std::string>& args) const {
    // A run that hangs ends with status 124.
    std::string command = "timeout 60 " + std::string(KAVOR_HEADLESS) + " --roms '" + Dir.string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + PathOf("out.txt") + "' 2>'" + PathOf("err.txt") + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("out.txt"), Read("err.txt")};
  }
};

TEST_F(HeadlessDebugTest, ABreakpointEndsTheRunWithTheRegistersAndStatus4) {
  const std::vector<std::vector<std::string>> forms = {
      {"--break", "F805"}, {"--break", "$F805"}, {"--break", "f805"},
      {"--symbols", PathOf("test.lbl"), "--break", "READ"},
      {"--symbols", PathOf("test.lbl"), "--break", "LOOP", "--break", "READ"},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(args.back());
    const TOutcome r = Tool(args);
    EXPECT_EQ(r.Status, 4);
    // LDA #$41 and STA $0300 ran: 2 + 4 cycles.
    EXPECT_EQ(r.Out, "A=41 X=00 Y=00 S=FF P=20 PC=F805 CyclesLeft=19994 CyclesPerFrame=20000\n");
    EXPECT_NE(r.Err.find("breakpoint at F805"), std::string::npos) << r.Err;
  }
  EXPECT_NE(Tool({"--symbols", PathOf("test.lbl"), "--break", "READ"}).Err.find("(READ)"), std::string::npos);
}

TEST_F(HeadlessDebugTest, AWatchpointEndsTheRunAfterTheAccess) {
  struct TCase {
    std::string Watch;
    std::string Pc;      // where the run stopped
    std::string Report;  // part of the report
  };
  const TCase cases[] = {
      {"0300:w", "PC=F805", "F802 wrote to 0300: 41"},
      {"0300", "PC=F805", "wrote to 0300"},
      {"BFE0-BFE7:r", "PC=F808", "F805 read BFE1 (keyboard row): FF"},
      {"BFE0:w", "PC=F80B", "F808 wrote to BFE0 (speaker)"},
      {"$BFE0:rw", "PC=F80B", "wrote to BFE0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Watch);
    const TOutcome r = Tool({"--watch", c.Watch});
    EXPECT_EQ(r.Status, 4);
    EXPECT_NE(r.Out.find(c.Pc), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find(c.Report), std::string::npos) << r.Err;
  }
  // A read watch on an address only written never stops the run.
  EXPECT_EQ(Tool({"--watch", "0300:r", "--frames", "3"}).Status, 0);
}

TEST_F(HeadlessDebugTest, BadAddressesAndRangesAreRefusedWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--break", "NOPE"},
      {"--break", "12345"},
      {"--break", ""},
      {"--symbols", PathOf("test.lbl"), "--break", "READX"},
      {"--watch", "F000-"},
      {"--watch", "-F000"},
      {"--watch", "F000:x"},
      {"--watch", "F000-10000"},
      {"--watch", "FFFF+1"},
      {"--symbols", PathOf("test.lbl"), "--break", "LOOP+FFFF"},
      {"--trace-from", "F800"},  // without --trace
      {"--trace", PathOf("t.txt"), "--trace-from", "frame:"},
      {"--trace", PathOf("t.txt"), "--trace-from", "frame:-1"},
      {"--trace", PathOf("t.txt"), "--trace-from", "NOWHERE"},
      {"--break"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const TOutcome r = Tool(args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("kavor-headless: "), std::string::npos);
    EXPECT_TRUE(r.Out.empty());
  }
}

// What a refusal says: the address past $FFFF, the kind that is wrong, and
// control bytes of the argument as \xHH.
TEST_F(HeadlessDebugTest, RefusalsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> Args;
    const char* Err;
  };
  const Case cases[] = {
      {{"--watch", "FFFF+1"}, "--watch \"FFFF+1\": malformed range: the address lies past $FFFF"},
      {{"--symbols", PathOf("test.lbl"), "--break", "LOOP+FFFF"}, "the address lies past $FFFF"},
      {{"--watch", "BFE0:r:w"}, "--watch \"BFE0:r:w\": one kind after ':', r, w or rw, not \"r:w\""},
      {{"--break", "F809\n"}, "--break \"F809\\x0A\": not a hexadecimal address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.back());
    const TOutcome r = Tool(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
}

TEST_F(HeadlessDebugTest, TheTraceHasOneFixedLineForEachInstruction) {
  const TOutcome r = Tool({"--symbols", PathOf("test.lbl"), "--trace", PathOf("t.txt"), "--frames", "1"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  const std::string trace = Read("t.txt");
  const std::string head =
      "000000 F800  A9 41     lda #$41             A=00 X=00 Y=00 S=FF P=22 CL=20000\n"
      "000000 F802  8D 00 03  sta $0300            A=41 X=00 Y=00 S=FF P=20 CL=19998\n"
      "000000 F805  AD E1 BF  lda $BFE1            A=41 X=00 Y=00 S=FF P=20 CL=19994\n"
      "000000 F808  8D E0 BF  sta $BFE0            A=FF X=00 Y=00 S=FF P=A0 CL=19990\n"
      "000000 F80B  4C 00 F8  jmp $F800            A=FF X=00 Y=00 S=FF P=A0 CL=19986\n";
  EXPECT_EQ(trace.substr(0, head.size()), head);
  // 20000 cycles of a 17-cycle loop: 1176 loops of five instructions, then
  // three more spend the budget.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1176 * 5 + 3);

  // An operand a few bytes past a symbol is named after it, as a stop is.
  Write("rows.lbl", "al 00BFE0 .KBROW\nal 00F805 .READ\n");
  const TOutcome named = Tool({"--symbols", PathOf("rows.lbl"), "--trace", PathOf("t.txt"), "--break", "F808"});
  EXPECT_EQ(named.Status, 4) << named.Err;
  EXPECT_NE(named.Err.find("breakpoint at F808 (READ+3)"), std::string::npos) << named.Err;
  const std::string rows =
      "000000 F805  AD E1 BF  lda KBROW+1          A=41 X=00 Y=00 S=FF P=20 CL=19994\n";
  EXPECT_EQ(Read("t.txt").substr(2 * rows.size()), rows);
}

TEST_F(HeadlessDebugTest, TheTraceStartsAtItsAddressOrFrame) {
  EXPECT_EQ(Tool({"--trace", PathOf("t.txt"), "--trace-from", "F808", "--frames", "1"}).Status, 0);
  EXPECT_EQ(Read("t.txt").substr(0, 12), "000000 F808 ");
  EXPECT_EQ(Tool({"--trace", PathOf("t.txt"), "--trace-from", "frame:2", "--frames", "3"}).Status, 0);
  const std::string trace = Read("t.txt");
  EXPECT_EQ(trace.substr(0, 7), "000002 ");
  EXPECT_EQ(trace.find("000001 "), std::string::npos);
  EXPECT_NE(trace.find("CL=20000\n"), std::string::npos);
  // A trace that starts after the run ended is empty.
  EXPECT_EQ(Tool({"--trace", PathOf("t.txt"), "--trace-from", "frame:5", "--frames", "3"}).Status, 0);
  EXPECT_TRUE(Read("t.txt").empty());
}

TEST_F(HeadlessDebugTest, TraceAndSymbolFileFailures) {
  // The write error alone, whether it shows at the end or ends the run.
  for (const char* frames : {"2", "5"}) {
    const TOutcome r = Tool({"--trace", "/dev/full", "--frames", frames});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kavor-headless: cannot write /dev/full: Disk full.\n");
  }
  TOutcome r = Tool({"--trace", "/dev/full", "--frames", "2"});
  r = Tool({"--trace", PathOf("no/such/dir/t.txt")});
  EXPECT_EQ(r.Status, 1);
  r = Tool({"--symbols", PathOf("missing.lbl")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("File not found"), std::string::npos) << r.Err;
  // A directory is a read error, not a crash.
  r = Tool({"--symbols", Dir.string()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "kavor-headless: cannot read " + Dir.string() + ": File access denied.\n");
  // A pipe with no writer holds no labels; an endless device is no label
  // file. Neither hangs.
  ASSERT_EQ(0, ::mkfifo(PathOf("labels.fifo").c_str(), 0600));
  r = Tool({"--symbols", PathOf("labels.fifo"), "--frames", "1"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  r = Tool({"--symbols", "/dev/zero", "--frames", "1"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("/dev/zero: line 1: a line or the file too long for a label file"), std::string::npos) << r.Err;
  // Junk lines are warned about, one each, and the run goes on.
  Write("junk.lbl", "al 00F805 .READ\nhello\nal ZZZZ .BAD\nal 00F80B .LOOP\n");
  r = Tool({"--symbols", PathOf("junk.lbl"), "--break", "LOOP"});
  EXPECT_EQ(r.Status, 4);
  EXPECT_NE(r.Err.find("junk.lbl: line 2:"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("junk.lbl: line 3:"), std::string::npos) << r.Err;
}

// A trace into a named pipe: with no reader the run is refused at once, and a
// reader that goes away ends it with a message and status 1, not a signal.
TEST_F(HeadlessDebugTest, ATraceIntoAPipeNeedsItsReader) {
  const std::string fifo = PathOf("trace.fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  TOutcome r = Tool({"--trace", fifo, "--frames", "1"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "kavor-headless: cannot write " + fifo + ": nothing reads from the named pipe.\n");

  // A reader that takes a few lines and leaves.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A writer of its own keeps the reader waiting for the tool's lines
  // instead of meeting the end of the pipe at once.
  const int keep = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(keep, 0);
  std::thread reader([fd, keep] {
    char buf[100];
    size_t got = 0;
    while (got < sizeof buf) {
      const ssize_t n = ::read(fd, buf, sizeof buf - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    ::close(fd);
    ::close(keep);
  });
  r = Tool({"--trace", fifo, "--frames", "100"});
  reader.join();
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "kavor-headless: cannot write " + fifo + ": the reader of the pipe went away.\n");
}

}  // namespace

// Snapshot files: the byte layout of a saved file, save and load round trips,
// and loads of short, long, missing, protected and special files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/Snapshot.h"
#include "tests/files/TempDir.h"
#include "tests/files/FileLimit.h"

namespace {

// Distinct values in every field, fillers and reserved fields included.
TCpuRegs SampleRegs() {
  TCpuRegs r{};
  r.A = 0x11;
  r.P = 0x22;
  r.X = 0x33;
  r.Y = 0x44;
  r.S = 0x55;
  r.PC = 0xC0DE;
  r.CyclesPerFrame = 20000;
  r.CyclesLeft = -7;
  r.PendingRequest = crIrq;
  r.IrqDeferred = 1;
  r.CyclesSaved = 0x0F1E2D;  // armed: a count the machine can run
  return r;
}

std::vector<uint8_t> SampleMem() {
  std::vector<uint8_t> mem(65536);
  for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return mem;
}

const uint8_t* Bytes(const TCpuRegs& r) { return reinterpret_cast<const uint8_t*>(&r); }

class SnapshotTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string Path = Dir.File("Kavor.dmp");
  // The loader's target, filled with marks that no file holds.
  TCpuRegs Regs{};
  std::vector<uint8_t> Mem = std::vector<uint8_t>(65536, 0xA5);

  SnapshotTest() { std::memset(&Regs, 0x5A, sizeof Regs); }

  void ExpectTargetUntouched() {
    TCpuRegs marks;
    std::memset(&marks, 0x5A, sizeof marks);
    EXPECT_EQ(0, std::memcmp(&Regs, &marks, sizeof Regs));
    EXPECT_TRUE(std::all_of(Mem.begin(), Mem.end(), [](uint8_t b) { return b == 0xA5; }));
  }

  // Saves regs with the sample memory, marks the target afresh and loads
  // the file back into it; returns the loader's message.
  std::string SaveThenLoad(const TCpuRegs& regs) {
    std::vector<uint8_t> mem = SampleMem();
    EXPECT_EQ("", SaveSnapshot(Path, regs, mem.data()));
    std::memset(&Regs, 0x5A, sizeof Regs);
    std::fill(Mem.begin(), Mem.end(), 0xA5);
    return LoadSnapshot(Path, Regs, Mem.data());
  }
};

// What the loader says of a frame budget the machine cannot run.
std::string BudgetRefusal(int32_t cycles) {
  return "Damaged snapshot: its frame budget of " + std::to_string(cycles) +
         " cycles is more than the 1000000 the machine can run";
}

TEST_F(SnapshotTest, SavedFileHoldsTheRecordThenMemoryToFFFE) {
  TCpuRegs regs = SampleRegs();
  std::vector<uint8_t> mem = SampleMem();
  ASSERT_EQ("", SaveSnapshot(Path, regs, mem.data()));
  std::vector<uint8_t> file = ReadBytes(Path);
  ASSERT_EQ(65567u, file.size());

  struct Case {
    size_t Offset;
    uint8_t Byte;
  };
  const Case cases[] = {
      {0, 0x11}, {1, 0x22}, {2, 0x33}, {3, 0x44}, {4, 0x55},  // A P X Y S
      {5, 0},                                                   // filler
      {6, 0xDE}, {7, 0xC0},                                     // PC low, high
      {8, 0x20}, {9, 0x4E}, {10, 0}, {11, 0},                   // 20000
      {12, 0xF9}, {13, 0xFF}, {14, 0xFF}, {15, 0xFF},           // -7
      {16, crIrq}, {17, 1}, {18, 0}, {19, 0},
      {20, 0x2D}, {21, 0x1E}, {22, 0x0F}, {23, 0},
      {24, 0}, {25, 0}, {26, 0}, {27, 0}, {28, 0}, {29, 0}, {30, 0}, {31, 0},
      {32, mem[0x0000]}, {33, mem[0x0001]}, {65566, mem[0xFFFE]},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Byte, file[c.Offset]) << "offset " << c.Offset;
  EXPECT_EQ(0, std::memcmp(file.data() + 32, mem.data(), 65535));
}

TEST_F(SnapshotTest, FillerBytesAreWrittenAsTheRecordHoldsThem) {
  TCpuRegs regs = SampleRegs();
  regs.Filler1 = 0x91;
  regs.Filler4[2] = 0x92;
  regs.Reserved2 = 0x9394;
  std::vector<uint8_t> mem = SampleMem();
  ASSERT_EQ("", SaveSnapshot(Path, regs, mem.data()));
  std::vector<uint8_t> file = ReadBytes(Path);
  ASSERT_EQ(65567u, file.size());
  EXPECT_EQ(0, std::memcmp(file.data(), Bytes(regs), 32));
}

TEST_F(SnapshotTest, SaveThenLoadRestoresRegsAndMemoryButNotFFFF) {
  TCpuRegs regs = SampleRegs();
  regs.Reserved3 = 9;
  std::vector<uint8_t> mem = SampleMem();
  ASSERT_EQ("", SaveSnapshot(Path, regs, mem.data()));
  ASSERT_EQ("", LoadSnapshot(Path, Regs, Mem.data()));
  EXPECT_EQ(0, std::memcmp(&Regs, &regs, sizeof regs));
  EXPECT_EQ(0, std::memcmp(Mem.data(), mem.data(), 65535));
  EXPECT_EQ(0xA5, Mem[0xFFFF]);
  // Loading leaves the file as it was.
  EXPECT_EQ(65567u, ReadBytes(Path).size());
}

TEST_F(SnapshotTest, SaveReplacesALongerFileWithoutAsking) {
  WriteBytes(Path, std::vector<uint8_t>(100000, 0xEE));
  TCpuRegs regs = SampleRegs();
  std::vector<uint8_t> mem = SampleMem();
  ASSERT_EQ("", SaveSnapshot(Path, regs, mem.data()));
  std::vector<uint8_t> file = ReadBytes(Path);
  ASSERT_EQ(65567u, file.size());
  EXPECT_EQ(mem[0xFFFE], file[65566]);
}

// A file cut short changes nothing: neither the record nor memory take the
// bytes it did hold, so the machine runs on as it was.
TEST_F(SnapshotTest, AShortFileChangesNothing) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  WriteBytes(Path, bytes);
  EXPECT_EQ("Read beyond end of file", LoadSnapshot(Path, Regs, Mem.data()));
  ExpectTargetUntouched();
}

// Every length from 0 to 70000 bytes: only a file of at least 65567 bytes
// loads, its first 65567 bytes; any shorter one gives the error and leaves
// everything as it was. The file is cut shorter step by step.
TEST_F(SnapshotTest, OnlyAWholeFileLoads) {
  constexpr size_t longest = 70000;
  std::vector<uint8_t> bytes(longest);
  for (size_t i = 0; i < longest; ++i) bytes[i] = static_cast<uint8_t>((i * 13) ^ (i >> 9) ^ 0x3C);
  const int32_t budget = 20000;
  std::memcpy(bytes.data() + 8, &budget, sizeof budget);
  bytes[17] = 0;  // no deferred request armed, so CyclesSaved is no budget
  WriteBytes(Path, bytes);
  int fd = ::open(Path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  TCpuRegs marks;
  std::memset(&marks, 0x5A, sizeof marks);
  const std::vector<uint8_t> memMarks(65536, 0xA5);
  int failures = 0;
  for (size_t len = longest + 1; len-- > 0 && failures < 5;) {
    ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(len)));
    Regs = marks;
    std::memset(Mem.data(), 0xA5, Mem.size());
    std::string message = LoadSnapshot(Path, Regs, Mem.data());
    const bool whole = len >= 65567;
    bool ok = message == (whole ? "" : "Read beyond end of file") &&
              std::memcmp(Bytes(Regs), whole ? bytes.data() : Bytes(marks), 32) == 0 &&
              std::memcmp(Mem.data(), whole ? bytes.data() + 32 : memMarks.data(), 65535) == 0 &&
              Mem[0xFFFF] == 0xA5;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "file of " << len << " bytes: '" << message << "'";
    }
  }
  ::close(fd);
}

// A record whose frame budget the machine cannot run is refused as damaged
// and changes nothing; 0 and less still load (a callback each instruction).
TEST_F(SnapshotTest, ABudgetTooLongToRunIsRefusedAsDamaged) {
  struct Case {
    int32_t Budget;
    bool Loads;
  };
  const Case cases[] = {
      {20000, true}, {1000000, true}, {0, true}, {-1, true}, {INT32_MIN, true},
      {1000001, false}, {INT32_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Budget);
    TCpuRegs regs = SampleRegs();
    regs.CyclesPerFrame = c.Budget;
    const std::string message = SaveThenLoad(regs);
    if (c.Loads) {
      EXPECT_EQ("", message);
      EXPECT_EQ(c.Budget, Regs.CyclesPerFrame);
    } else {
      EXPECT_EQ(BudgetRefusal(c.Budget), message);
      ExpectTargetUntouched();
    }
  }
}

// An armed deferred request hands its saved count back as the frame's
// budget when the request ends: a count the machine cannot run is refused
// as the budget is, and a disarmed record's leftover count is ignored.
TEST_F(SnapshotTest, AnArmedRecordsSavedCountIsABudgetToo) {
  struct Case {
    uint8_t Armed;
    int32_t Saved;
    bool Loads;
  };
  const Case cases[] = {
      {1, 19990, true}, {1, 1000000, true}, {1, -5, true}, {0, INT32_MAX, true},
      {1, 1000001, false}, {1, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "armed " << int(c.Armed) << " saved " << c.Saved);
    TCpuRegs regs = SampleRegs();
    regs.CyclesPerFrame = 20000;
    regs.IrqDeferred = c.Armed;
    regs.CyclesSaved = c.Saved;
    const std::string message = SaveThenLoad(regs);
    if (c.Loads) {
      EXPECT_EQ("", message);
      EXPECT_EQ(c.Saved, Regs.CyclesSaved);
    } else {
      EXPECT_EQ(BudgetRefusal(c.Saved), message);
      ExpectTargetUntouched();
    }
  }
}

TEST_F(SnapshotTest, MissingFileIsNotFoundAndChangesNothing) {
  EXPECT_EQ("File not found", LoadSnapshot(Dir.File("none.dmp"), Regs, Mem.data()));
  ExpectTargetUntouched();
  EXPECT_FALSE(FileExists(Dir.File("none.dmp")));
  EXPECT_EQ("File not found", LoadSnapshot(Dir.File("no/such.dmp"), Regs, Mem.data()));
  TCpuRegs regs = SampleRegs();
  EXPECT_EQ("File not found", SaveSnapshot(Dir.File("no/such.dmp"), regs, Mem.data()));
}

// A directory cannot be opened as a file, for root as for anyone else.
TEST_F(SnapshotTest, DirectoryIsAccessDeniedForLoadAndSave) {
  EXPECT_EQ("File access denied", LoadSnapshot(Dir.Path(), Regs, Mem.data()));
  ExpectTargetUntouched();
  TCpuRegs regs = SampleRegs();
  EXPECT_EQ("File access denied", SaveSnapshot(Dir.Path(), regs, Mem.data()));
}

// The file is opened for writing as well, so a read-only file is refused
// even for a load, and left as it was.
TEST_F(SnapshotTest, ReadOnlyFileIsAccessDeniedEvenForALoad) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  std::vector<uint8_t> bytes(65567, 0x77);
  WriteBytes(Path, bytes);
  ASSERT_EQ(0, ::chmod(Path.c_str(), 0444));
  EXPECT_EQ("File access denied", LoadSnapshot(Path, Regs, Mem.data()));
  ExpectTargetUntouched();
  TCpuRegs regs = SampleRegs();
  EXPECT_EQ("File access denied", SaveSnapshot(Path, regs, Mem.data()));
  EXPECT_EQ(bytes, ReadBytes(Path));
}

TEST_F(SnapshotTest, SaveIntoProtectedDirectoryIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  ASSERT_EQ(0, ::chmod(Dir.Path().c_str(), 0555));
  TCpuRegs regs = SampleRegs();
  EXPECT_EQ("File access denied", SaveSnapshot(Path, regs, Mem.data()));
  ::chmod(Dir.Path().c_str(), 0755);
  EXPECT_FALSE(FileExists(Path));
}

TEST_F(SnapshotTest, FullDiskDuringSaveIsDiskFull) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TCpuRegs regs = SampleRegs();
  EXPECT_EQ("Disk full", SaveSnapshot("/dev/full", regs, Mem.data()));
}

// A save that fails part way (here the process's file size limit, as a full
// disk would) reports the error and leaves the snapshot it was to replace
// as it was, with no stray file beside it.
TEST_F(SnapshotTest, FailedSaveLeavesTheOldSnapshotUntouched) {
  const std::vector<uint8_t> old(65567, 0x77);
  WriteBytes(Path, old);
  TCpuRegs regs = SampleRegs();
  {
    TFileSizeLimit limit(1000);
    EXPECT_EQ("Disk full", SaveSnapshot(Path, regs, Mem.data()));
  }
  EXPECT_EQ(old, ReadBytes(Path));
  EXPECT_EQ(std::vector<std::string>{"Kavor.dmp"}, DirectoryEntries(Dir.Path()));
  // A new name fails the same way and leaves nothing at all.
  {
    TFileSizeLimit limit(1000);
    EXPECT_EQ("Disk full", SaveSnapshot(Dir.File("new.dmp"), regs, Mem.data()));
  }
  EXPECT_EQ(std::vector<std::string>{"Kavor.dmp"}, DirectoryEntries(Dir.Path()));
}

// Replacing keeps what the user made of the old file: a symbolic link stays
// a link to the file it named, and the file keeps its permissions.
TEST_F(SnapshotTest, SaveThroughALinkReplacesTheLinkedFileAndKeepsItsMode) {
  const std::string real = Dir.File("real.dmp");
  WriteBytes(real, std::vector<uint8_t>(10, 0x11));
  ASSERT_EQ(0, ::chmod(real.c_str(), 0640));
  ASSERT_EQ(0, ::symlink("real.dmp", Path.c_str()));
  TCpuRegs regs = SampleRegs();
  ASSERT_EQ("", SaveSnapshot(Path, regs, Mem.data()));
  struct stat st;
  ASSERT_EQ(0, ::lstat(Path.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, ::stat(real.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(65567u, ReadBytes(real).size());
  EXPECT_EQ(0, std::memcmp(ReadBytes(real).data(), Bytes(regs), sizeof regs));
}

// Where no new file can be made beside it, a writable file is still
// replaced, in place.
TEST_F(SnapshotTest, WritableFileInAProtectedDirectoryIsStillSaved) {
  WriteBytes(Path, std::vector<uint8_t>(10, 0x11));
  ASSERT_EQ(0, ::chmod(Dir.Path().c_str(), 0555));
  TCpuRegs regs = SampleRegs();
  const std::string result = SaveSnapshot(Path, regs, Mem.data());
  ::chmod(Dir.Path().c_str(), 0755);
  EXPECT_EQ("", result);
  EXPECT_EQ(65567u, ReadBytes(Path).size());
}

// A pipe chosen by mistake gives a message instead of waiting for ever.
TEST_F(SnapshotTest, PipeGivesAnErrorInsteadOfHanging) {
  std::string fifo = Dir.File("pipe.dmp");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::string message = LoadSnapshot(fifo, Regs, Mem.data());
  EXPECT_EQ(0u, message.rfind("I/O error ", 0)) << message;
  ExpectTargetUntouched();
  TCpuRegs regs = SampleRegs();
  message = SaveSnapshot(fifo, regs, Mem.data());
  EXPECT_EQ(0u, message.rfind("I/O error ", 0)) << message;
}

}  // namespace

// Loading the seven images from a directory of small files this test writes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MachineFixture.h"

namespace {

namespace fs = std::filesystem;

// Fills a temporary directory with seven images of known bytes, has LoadRoms read them, and
// compares the machine's memory with the same byte formula. The table order is also the load
// order, which the failure tests rely on: images before the failing one arrive whole, later ones
// leave $FF in Mem. Tests damage single images through the fixture between its setup and the load.
struct TImageSpec {
  const char* Name;
  int Dest;  // Mem address, or -1 for CharRom
};
constexpr TImageSpec Images[] = {
    {"CHRGEN.rom", -1},    {"BAS01.rom", 0xC000}, {"BAS02.rom", 0xC800}, {"BAS03.rom", 0xD000},
    {"BAS04.rom", 0xD800}, {"EXMD.rom", 0xF000},  {"Velmon.rom", 0xF800},
};

// Byte n of image i: never $FF, and different between images.
uint8_t ImageByte(int image, int n) { return static_cast<uint8_t>((n * 7 + image * 31) % 255); }

class RomLoaderTest : public MachineTest {
 protected:
  fs::path Dir;
  TErrorRecorder Errors;

  RomLoaderTest() {
    // mkdtemp writes the generated name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/kavor-roms-XXXXXX";
    Dir = mkdtemp(tmpl);
    for (int i = 0; i < 7; ++i) WriteImage(i, 2048);
  }
  ~RomLoaderTest() override {
    // The error_code overload reports failure without throwing a filesystem error, which would end
    // the process if it left a destructor.
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  void WriteImage(int image, int size) {
    // A directory left under this name would make the open fail; remove_all deletes either kind
    // and accepts a missing name.
    fs::remove_all(Dir / Images[image].Name);
    std::ofstream out(Dir / Images[image].Name, std::ios::binary);
    for (int n = 0; n < size; ++n) out.put(static_cast<char>(ImageByte(image, n)));
  }

  void Load() { M.LoadRoms(Dir.string() + "/", Errors); }

  // Expects image i's first `count` bytes at its destination and the rest of
  // it at `rest` (-1: not checked).
  void ExpectImage(int image, int count, int rest = 0xFF) {
    const uint8_t* dest = Images[image].Dest < 0 ? M.CharRom : M.Mem + Images[image].Dest;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    for (int n = 0; n < 2048; ++n) {
      if (n < count) {
        ASSERT_EQ(dest[n], ImageByte(image, n)) << Images[image].Name << " byte " << n;
      } else if (rest >= 0) {
        ASSERT_EQ(dest[n], rest) << Images[image].Name << " byte " << n;
      }
    }
  }

  void ExpectRamErased() {
    for (int a = 0; a < 0xC000; ++a) ASSERT_EQ(M.Mem[a], 0xFF) << std::hex << a;
    // The gap between the end of BAS04 ($D800 + 2048 = $E000) and EXMD at $F000, which no image
    // fills.
    for (int a = 0xE000; a < 0xF000; ++a) ASSERT_EQ(M.Mem[a], 0xFF) << std::hex << a;
  }
};

TEST_F(RomLoaderTest, AllImagesLoadAndEverythingElseIsFF) {
  M.Mem[0x1234] = 0;  // a program typed in before: erased by the load
  M.Regs.PC = 0x1234;
  Load();
  EXPECT_TRUE(Errors.Messages.empty());
  for (int i = 0; i < 7; ++i) ExpectImage(i, 2048);
  ExpectRamErased();
  EXPECT_EQ(M.Regs.PC, 0x1234);  // the registers are not touched
  EXPECT_EQ(BusRead(0x0000), 0xFF);
  // Mem holds $FF here too, as ExpectRamErased has just checked, so this $00 does not come from
  // Mem.
  EXPECT_EQ(BusRead(0x2000), 0x00);
  EXPECT_EQ(BusRead(0xE000), 0xFF);
}

TEST_F(RomLoaderTest, OnlyTheFirst2048BytesOfALongerImageAreUsed) {
  // Velmon's first 2048 bytes already end at $FFFF, the last 16-bit address.
  WriteImage(6, 4096);
  Load();
  EXPECT_TRUE(Errors.Messages.empty());
  ExpectImage(6, 2048);
}

TEST_F(RomLoaderTest, ImagesLoadPastTheWriteGuardAndWritableOnesCanBeOverwritten) {
  Load();
  // The bus write sticks at $C000 but not at $F800, which keeps 6 * 31 = 186. The second load then
  // puts 31 back over the $12.
  BusWrite(0xC000, 0x12);
  BusWrite(0xF800, 0x12);
  EXPECT_EQ(M.Mem[0xC000], 0x12);
  EXPECT_EQ(M.Mem[0xF800], ImageByte(6, 0));
  Load();
  EXPECT_EQ(M.Mem[0xC000], ImageByte(1, 0));
}

TEST_F(RomLoaderTest, AFailureStopsTheLoadWithTheDeliveredBytesInPlace) {
  struct Case {
    const char* What;
    int Image;
    int Size;  // -1: missing, -2: a directory in its place
    const char* Message;
    int Delivered;
  };
  const Case cases[] = {
      {"short BAS03", 3, 1000, "Read beyond end of file", 1000},
      {"empty BAS01", 1, 0, "Read beyond end of file", 0},
      {"one byte short Velmon", 6, 2047, "Read beyond end of file", 2047},
      {"missing EXMD", 5, -1, "File not found", 0},
      {"directory as BAS04", 4, -2, "File access denied", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Repairs the image the previous case damaged, so that just one is bad.
    for (int i = 0; i < 7; ++i) WriteImage(i, 2048);
    if (c.Size >= 0) {
      WriteImage(c.Image, c.Size);
    } else {
      fs::remove(Dir / Images[c.Image].Name);
      if (c.Size == -2) fs::create_directory(Dir / Images[c.Image].Name);
    }
    // Without this mark, RAM would still be $FF from the previous case and would not show that a
    // failing load erases it.
    M.Mem[0x0300] = 0;
    Errors.Messages.clear();
    Load();
    ASSERT_EQ(Errors.Messages, std::vector<std::string>{c.Message});
    for (int i = 0; i < c.Image; ++i) ExpectImage(i, 2048);
    // For BAS03 cut to 1000 bytes, images 0 to 2 are whole, $D000 to $D3E7 hold its data and the
    // rest is $FF.
    ExpectImage(c.Image, c.Delivered);
    for (int i = c.Image + 1; i < 7; ++i) ExpectImage(i, 0);
    ExpectRamErased();
  }
}

TEST_F(RomLoaderTest, AShortCharacterImageKeepsTheRestOfTheFormerGenerator) {
  // Unlike Mem, CharRom is not erased by a load, so bytes 100 to 2047 must still read $AA.
  std::fill_n(M.CharRom, 2048, uint8_t{0xAA});
  WriteImage(0, 100);
  Load();
  EXPECT_EQ(Errors.Messages, std::vector<std::string>{"Read beyond end of file"});
  ExpectImage(0, 100, 0xAA);
  for (int i = 1; i < 7; ++i) ExpectImage(i, 0);
}

TEST_F(RomLoaderTest, AnImageThatCannotBeOpenedForWritingIsRefused) {
  chmod((Dir / "BAS02.rom").c_str(), 0444);
  // Root may write despite mode 0444, and then the refusal cannot be provoked.
  if (access((Dir / "BAS02.rom").c_str(), W_OK) == 0)
    GTEST_SKIP() << "running with the right to write any file";
  Load();
  EXPECT_EQ(Errors.Messages, std::vector<std::string>{"File access denied"});
  ExpectImage(1, 2048);
  ExpectImage(2, 0);
}

TEST_F(RomLoaderTest, TheDirectoryNeedNotEndWithASeparator) {
  M.LoadRoms(Dir.string(), Errors);
  EXPECT_TRUE(Errors.Messages.empty());
  ExpectImage(6, 2048);
}

TEST_F(RomLoaderTest, AMissingDirectoryReportsTheFirstImage) {
  M.LoadRoms((Dir / "nowhere").string() + "/", Errors);
  EXPECT_EQ(Errors.Messages, std::vector<std::string>{"File not found"});
  // Starts at 1 because image 0 goes to CharRom, which a failed load does not set to $FF.
  for (int i = 1; i < 7; ++i) ExpectImage(i, 0);
}

}  // namespace

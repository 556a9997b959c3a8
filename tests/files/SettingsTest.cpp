// The settings file: reading integers the way the profile functions are used
// here, writing keys in place, and the file operations around them on
// missing, protected, huge and special files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "files/Settings.h"
#include "tests/files/TempDir.h"
#include "tests/files/FileLimit.h"

namespace {

// Checks the settings code from the inside out: first parsing and editing of text held in strings,
// then loading and saving real files built on them. The text tests run tables of cases, where a
// row's expected settings stand in the order x2, xk, yk, uspori. The file tests each get a
// temporary directory, put a file, directory, pipe or nothing under the settings name, call load
// or save, and compare both the returned message and the bytes left on disk. An empty message
// means success. Failed loads are expected to hand back usable defaults, and failed saves to leave
// the old bytes alone.
bool SameSettings(const TSettings& a, const TSettings& b) {
  return a.DoubleSize == b.DoubleSize && a.SavedLeft == b.SavedLeft && a.SavedTop == b.SavedTop &&
         a.Throttle == b.Throttle;
}

// Labels the fields with the key names used in the file, so a failed comparison can be matched to
// the text that was parsed.
std::string Describe(const TSettings& s) {
  return "x2=" + std::to_string(s.DoubleSize) + " xk=" + std::to_string(s.SavedLeft) +
         " yk=" + std::to_string(s.SavedTop) + " uspori=" + std::to_string(s.Throttle);
}

// The whole text must be one decimal number, with blanks allowed around it but not inside.
// Anything else gives no value rather than the digits read so far, so "1x" is not 1. Both ends of
// the 32-bit range are accepted, and one step past either is refused instead of wrapped or
// clamped.
TEST(IniParseInteger, AcceptsSignedDecimalWithinThirtyTwoBitsOnly) {
  struct Case {
    const char* Text;
    std::optional<int32_t> Value;
  };
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {" 42 ", 42},
      {"\t-7\t", -7},
      {"+5", 5},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967297", std::nullopt},  // would wrap to 1 in 32 bits
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"1x", std::nullopt},
      {"x1", std::nullopt},
      {"1 2", std::nullopt},
      {"1.0", std::nullopt},
      {"1 ;note", std::nullopt},
      {"0x10", std::nullopt},
      {"$10", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Value, IniParseInteger(c.Text)) << '"' << c.Text << '"';
  // Leading zeros must not count towards overflow: 5001 digits still make 1, so a limit on the
  // length of the text would be wrong here.
  EXPECT_EQ(1, IniParseInteger(std::string(5000, '0') + "1"));
}

// Each key falls back on its own, so one junk value does not spoil its neighbours. The fallbacks
// are x2=0, xk=1, yk=0 and uspori=1. The created file differs from them in one place, since it
// spells out yk=1.
TEST(ParseSettings, TakesEachKeysDefaultWhenMissingOrNoInteger) {
  struct Case {
    const char* Name;
    std::string Text;
    TSettings Expected;
  };
  // The first match settles a lookup, for sections as for keys: with [ekran] present twice, xk=5
  // comes from the first, and the yk=3 in the second is not seen, so yk stays 0. The row with NUL
  // bytes passes its length, 17, because building the string from the bare literal would stop at
  // the first NUL and lose x2=1.
  const Case cases[] = {
      {"empty file", "", {0, 1, 0, 1}},
      {"created file", std::string(DefaultSettingsText), {0, 1, 1, 1}},
      {"only x2", "[ekran]\r\nx2=1\r\n", {1, 1, 0, 1}},
      {"names in odd case", "[EKRAN]\nX2=1\nXk=-5\nyK=300\n[Emulacija]\nUSPORI=0\n", {1, -5, 300, 0}},
      {"blanks, comments and quotes",
       "; settings\r\n\r\n  [ ekran ]  \r\n  x2 = 1 \r\n;xk=9\r\n# yk=9\r\nxk=\"7\"\r\n",
       {1, 7, 0, 1}},
      {"junk values", "[ekran]\nx2=abc\nxk=\nyk=1x\n[emulacija]\nuspori=99999999999\n", {0, 1, 0, 1}},
      {"first of duplicate keys", "[ekran]\nx2=1\nx2=0\nxk=3\nxk=4\n", {1, 3, 0, 1}},
      {"first of duplicate sections", "[ekran]\nxk=5\n[ekran]\nxk=6\nyk=3\n", {0, 5, 0, 1}},
      {"keys in the wrong section", "uspori=0\n[emulacija]\nx2=1\n[ekran]\nuspori=0\n", {0, 1, 0, 1}},
      {"sections in either order", "[emulacija]\nuspori=0\n[ekran]\nyk=2\n", {0, 1, 2, 0}},
      {"byte-order mark", "\xEF\xBB\xBF[ekran]\r\nx2=1\r\n", {1, 1, 0, 1}},
      {"no line end at the end", "[ekran]\r\nxk=12", {0, 12, 0, 1}},
      {"NUL bytes", std::string("[ekran]\0\nx2=1\n\0\0", 17), {1, 1, 0, 1}},
      {"very long line", "[ekran]\r\n" + std::string(1000000, 'j') + "\r\nx2=1\r\n", {1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    TSettings s = ParseSettings(c.Text);
    EXPECT_TRUE(SameSettings(c.Expected, s)) << c.Name << ": " << Describe(s);
  }
}

// An edit replaces only the value, so "X2 = 0" becomes "X2 = 1" with its case and blanks kept, but
// a note behind the value goes with it.
TEST(IniWriteValue, ReplacesInPlaceOrAddsAndKeepsEveryOtherByte) {
  struct Case {
    const char* Name;
    std::string Text, Section, Key, Value, Expected;
  };
  // Added lines bring CR LF even into a file that uses line feeds alone. If the section's last
  // line has no line end, one is put before the new key and none after it: "foo=1" becomes
  // "foo=1", CR LF, "uspori=0". A lone final CR is completed with a line feed instead of getting a
  // second CR.
  const Case cases[] = {
      {"empty file", "", "ekran", "x2", "5", "[ekran]\r\nx2=5\r\n"},
      {"value replaced where it stands", "; c\r\n[EKRAN]\r\nX2 = 0\r\nother=abc\r\n", "ekran", "x2",
       "1", "; c\r\n[EKRAN]\r\nX2 = 1\r\nother=abc\r\n"},
      {"line feeds only", "[ekran]\nx2=0\nxk=1\n", "ekran", "xk", "-3", "[ekran]\nx2=0\nxk=-3\n"},
      {"junk value replaced whole", "[ekran]\r\nx2=abc ; note\r\n", "ekran", "x2", "1",
       "[ekran]\r\nx2=1\r\n"},
      {"first of duplicate keys", "[ekran]\nx2=7\nx2=8\n", "ekran", "x2", "1", "[ekran]\nx2=1\nx2=8\n"},
      {"key added before blank lines and the next section",
       "[ekran]\r\nx2=0\r\n\r\n[emulacija]\r\nuspori=1\r\n", "ekran", "yk", "3",
       "[ekran]\r\nx2=0\r\nyk=3\r\n\r\n[emulacija]\r\nuspori=1\r\n"},
      {"key added to the last section without a line end", "[emulacija]\r\nfoo=1", "emulacija",
       "uspori", "0", "[emulacija]\r\nfoo=1\r\nuspori=0"},
      {"key added under a bare header", "[ekran]", "ekran", "x2", "1", "[ekran]\r\nx2=1"},
      {"key added after a final bare CR", "[ekran]\r", "ekran", "x2", "1", "[ekran]\r\nx2=1"},
      {"section added after a line without a line end", "[a]\r\nb=1", "ekran", "x2", "1",
       "[a]\r\nb=1\r\n[ekran]\r\nx2=1\r\n"},
      {"section added at the end", "[a]\nb=1\n", "emulacija", "uspori", "1",
       "[a]\nb=1\n[emulacija]\r\nuspori=1\r\n"},
      {"commented-out key is not the key", "[ekran]\n;x2=1\n", "ekran", "x2", "0",
       "[ekran]\n;x2=1\nx2=0\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Expected, IniWriteValue(c.Text, c.Section, c.Key, c.Value)) << c.Name;
}

// The writer and the reader must agree on what counts as a section and a key. If the reader missed
// a line the writer had added, each save would add it again.
TEST(IniWriteValue, WrittenValuesReadBackAndRewritingChangesNothing) {
  // The last text is cut at 12 bytes, which drops its final line feed and leaves "[ekran" as an
  // unclosed header at the very end.
  const std::string texts[] = {
      "",
      std::string(DefaultSettingsText),
      "junk\n[EKRAN]\nX2=9\n\n\n[other]\nk=v\n",
      "[ekran]\r",
      "\xEF\xBB\xBF",
      std::string("\0\xFF[\n=\n[ekran\n", 12),
  };
  const int32_t values[] = {0, 1, -1, INT32_MAX, INT32_MIN, 796};
  for (const std::string& start : texts) {
    for (int32_t v : values) {
      std::string text = start;
      text = IniWriteValue(text, "ekran", "x2", std::to_string(v));
      text = IniWriteValue(text, "emulacija", "uspori", std::to_string(v));
      // The default 12345 is not among the values written, so a key that was not found cannot pass
      // for one read back.
      EXPECT_EQ(v, IniReadInteger(text, "ekran", "x2", 12345)) << text;
      EXPECT_EQ(v, IniReadInteger(text, "emulacija", "uspori", 12345)) << text;
      std::string again = IniWriteValue(text, "ekran", "x2", std::to_string(v));
      again = IniWriteValue(again, "emulacija", "uspori", std::to_string(v));
      EXPECT_EQ(text, again) << "a second save grew the file";
    }
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // Must stay declared before Path, whose initializer calls Dir.File; members are initialized in
  // the order of their declaration.
  TTempDir Dir;
  std::string Path = Dir.File(SettingsFileName);
  // Spells out the expected file by hand instead of through IniWriteValue, so an error in the
  // writer cannot hide in the expectation. Saved(0, 1, 1, 1) is the same text as the default file.
  static std::string Saved(int32_t x2, int32_t xk, int32_t yk, int32_t uspori) {
    return "[ekran]\r\nx2=" + std::to_string(x2) + "\r\nxk=" + std::to_string(xk) +
           "\r\nyk=" + std::to_string(yk) + "\r\n[emulacija]\r\nuspori=" +
           std::to_string(uspori) + "\r\n";
  }
};

TEST_F(SettingsFileTest, MissingFileIsCreatedWithTheSixDefaultLines) {
  // The nines match no default, so a field the loader left unset would show up in the comparison.
  TSettings s{9, 9, 9, 9};
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_EQ("[ekran]\r\nx2=0\r\nxk=1\r\nyk=1\r\n[emulacija]\r\nuspori=1\r\n", ReadText(Path));
  // The yk of 1 is the created file's value; the fallback for a missing yk would be 0.
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 1, 1}, s)) << Describe(s);
}

TEST_F(SettingsFileTest, ExistingFileIsReadAndNeverRewrittenByLoading) {
  const std::string text = "[ekran]\nx2=1\n; mine\n";
  WriteText(Path, text);
  TSettings s;
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_EQ(text, ReadText(Path));
  // The three absent keys get their defaults in memory only; the check above shows that they are
  // not added to the file.
  EXPECT_TRUE(SameSettings(TSettings{1, 1, 0, 1}, s)) << Describe(s);
}

// A directory cannot take the file, for root as for anyone else.
TEST_F(SettingsFileTest, FileThatCannotBeCreatedGivesAccessDeniedAndDefaults) {
  std::string dir = Dir.File("ro/");
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0555));
  // Permission bits do not hold root back, so root is sent to /sys, where the kernel itself
  // refuses new files.
  if (geteuid() == 0) {
    if (::access("/sys/", F_OK) != 0) GTEST_SKIP() << "root, and no /sys";
    dir = "/sys/";
  }
  TSettings s{9, 9, 9, 9};
  EXPECT_EQ("File access denied", LoadSettingsFile(dir + SettingsFileName, s));
  // Here yk is 0, not 1: when the file cannot be created, the fallbacks for missing keys apply and
  // not the values of the default text.
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  EXPECT_FALSE(FileExists(dir + SettingsFileName));
}

// An installed copy's file, in a configuration folder that cannot be made:
// the message names the file, once.
TEST_F(SettingsFileTest, AFileAwayFromTheProgramIsNamedInItsError) {
  // The last argument asks for the path in front of a message that lacks it. "Unable to read"
  // already carries the path, so there the argument changes nothing.
  TSettings s;
  const std::string path = Dir.File("missing/kavor/") + SettingsFileName;
  EXPECT_EQ(path + ": File not found", LoadSettingsFile(path, s, true));
  EXPECT_EQ("File not found", LoadSettingsFile(path, s));
  ASSERT_EQ(0, ::mkdir(Path.c_str(), 0755));
  EXPECT_EQ("Unable to read " + Path, LoadSettingsFile(Path, s, true));
}

TEST_F(SettingsFileTest, DirectoryUnderTheNameGivesDefaultsAndCannotBeWritten) {
  // Something exists under the name, so this must not be taken for a missing file and answered by
  // creating one.
  ASSERT_EQ(0, ::mkdir(Path.c_str(), 0755));
  TSettings s{9, 9, 9, 9};
  EXPECT_EQ("Unable to read " + Path, LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 1, 2, 3, 0));
}

TEST_F(SettingsFileTest, UnreadableFileGivesDefaultsAndIsLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  WriteText(Path, "[ekran]\nx2=1\n");
  // Leaves the owner write permission only, so opening the file to read fails while opening it to
  // write would succeed.
  ASSERT_EQ(0, ::chmod(Path.c_str(), 0200));
  TSettings s;
  EXPECT_EQ("Unable to read " + Path, LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  // Writable but not readable: replacing it with four keys would lose the rest.
  EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 0, 1, 1, 1));
  ::chmod(Path.c_str(), 0600);
  EXPECT_EQ("[ekran]\nx2=1\n", ReadText(Path));
}

TEST_F(SettingsFileTest, ReadOnlyFileCannotBeWrittenAndKeepsItsBytes) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  WriteText(Path, std::string(DefaultSettingsText));
  ASSERT_EQ(0, ::chmod(Path.c_str(), 0444));
  // The directory is still writable, so a new file could be renamed over this one in spite of its
  // mode. The save has to respect the permissions of the file itself.
  EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 1, 5, 6, 0));
  EXPECT_EQ(std::string(DefaultSettingsText), ReadText(Path));
}

TEST_F(SettingsFileTest, SavingTheCreatedFileChangesOnlyTheValues) {
  TSettings s;
  ASSERT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_EQ("", SaveSettingsFile(Path, 1, 100, -20, 0));
  EXPECT_EQ(Saved(1, 100, -20, 0), ReadText(Path));
  // Loading again closes the circle: the saved text has to give back the same four numbers, the
  // negative one included.
  ASSERT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{1, 100, -20, 0}, s)) << Describe(s);
}

TEST_F(SettingsFileTest, SavingKeepsCommentsOtherKeysAndOddCase) {
  WriteText(Path, "; Kavor\n[Ekran]\nX2 = 2\nboja=7\n\n[drugo]\nx2=5\n");
  // Only x2 has a line in [Ekran], so it is replaced there, while xk and yk go in after boja=7 and
  // before the blank line. The x2 under [drugo] belongs to another section and stays 5.
  // [emulacija] is missing and is added at the end.
  EXPECT_EQ("", SaveSettingsFile(Path, 0, 1, 2, 1));
  EXPECT_EQ("; Kavor\n[Ekran]\nX2 = 0\nboja=7\nxk=1\r\nyk=2\r\n\n[drugo]\nx2=5\n"
            "[emulacija]\r\nuspori=1\r\n",
            ReadText(Path));
}

TEST_F(SettingsFileTest, SavingShortensAFileWhoseValuesShrink) {
  // Each value shrinks from 11 characters to 1, so the new text is 40 bytes shorter. Writing over
  // the old bytes without cutting the file would leave a tail of the old text.
  WriteText(Path, Saved(-2000000000, -2000000000, -2000000000, -2000000000));
  EXPECT_EQ("", SaveSettingsFile(Path, 0, 1, 1, 1));
  EXPECT_EQ(std::string(DefaultSettingsText), ReadText(Path));
}

TEST_F(SettingsFileTest, SavingCreatesAMissingFile) {
  EXPECT_EQ("", SaveSettingsFile(Path, 1, 2, 3, 0));
  EXPECT_EQ(Saved(1, 2, 3, 0), ReadText(Path));
}

TEST_F(SettingsFileTest, ValuesBeyondThirtyTwoBitsReadAsDefaultsAndAreReplaced) {
  // 4294967297 is 2^32 + 1 and would wrap to 1, so x2 reading as 0 shows that the default was
  // taken. 2147483648 is just one past the largest 32-bit value.
  WriteText(Path, "[ekran]\nx2=4294967297\nxk=-99999999999\nyk=2147483648\n[emulacija]\nuspori=4294967297\n");
  TSettings s;
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  EXPECT_EQ("", SaveSettingsFile(Path, 0, 1, 0, 1));
  // The long digits are replaced where they stand, and the line feeds stay as they were.
  EXPECT_EQ("[ekran]\nx2=0\nxk=1\nyk=0\n[emulacija]\nuspori=1\n", ReadText(Path));
}

TEST_F(SettingsFileTest, FileBeyondTheSizeLimitIsReportedIgnoredAndNotRewritten) {
  // Fifteen bytes over the limit, with x2=1 right at the start: a loader that read just the first
  // part would return 1 instead of the default 0.
  std::string huge = "[ekran]\r\nx2=1\r\n" + std::string(MaxSettingsFileSize, ';');
  WriteText(Path, huge);
  TSettings s;
  EXPECT_EQ("Unable to read " + Path, LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 0, 1, 1, 1));
  EXPECT_EQ(huge.size(), ReadText(Path).size());
}

// The writer never makes a file the reader refuses: a file just under the
// limit that the four keys would push over it is left as it was (and read
// again at the next start), one exactly at the limit is still read.
TEST_F(SettingsFileTest, RewriteNeverOutgrowsTheReadersLimit) {
  const std::string head = "[ekran]\r\nx2=1\r\n";
  // Leaves 10 bytes of room. The added xk and yk lines take 6 bytes each, 12 together, so the save
  // is over the limit even before [emulacija] is added.
  const std::string nearly = head + std::string(MaxSettingsFileSize - head.size() - 10, ';');
  WriteText(Path, nearly);
  TSettings s;
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_EQ(1, s.DoubleSize);
  EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 1, 2, 3, 0));
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of the maximum size.
  EXPECT_TRUE(nearly == ReadText(Path));
  EXPECT_EQ("", LoadSettingsFile(Path, s));

  // Keys already there: the rewrite keeps the size, right up to the limit.
  const std::string keys = Saved(1, 2, 3, 0);
  const std::string full = keys + std::string(MaxSettingsFileSize - keys.size(), ';');
  WriteText(Path, full);
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  // Every new value has one digit, like the one it replaces, so the text stays exactly at the
  // limit.
  EXPECT_EQ("", SaveSettingsFile(Path, 0, 5, 6, 1));
  EXPECT_EQ(MaxSettingsFileSize, ReadText(Path).size());
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 5, 6, 1}, s)) << Describe(s);
}

// A save that fails part way (the process's file size limit, as a full disk
// would) leaves the old file whole, with no stray file beside it.
TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileWhole) {
  // The 4000 filler bytes put the rewritten text well past the 1000-byte limit set below, so the
  // write breaks off in the middle.
  const std::string old = "; mine\r\n" + std::string(DefaultSettingsText) + std::string(4000, ';');
  WriteText(Path, old);
  {
    TFileSizeLimit limit(1000);
    EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 1, 2, 3, 0));
  }
  EXPECT_TRUE(old == ReadText(Path));
  // The whole listing is compared, so a temporary file left behind by the failed save would show
  // up.
  EXPECT_EQ(std::vector<std::string>{SettingsFileName}, DirectoryEntries(Dir.Path()));
}

TEST_F(SettingsFileTest, LargeFileWithinTheLimitKeepsEveryByte) {
  // Each filler is a comment line of a quarter of the limit plus 4 bytes, so the two with the keys
  // between them fill about half of what is allowed.
  std::string filler = "; " + std::string(MaxSettingsFileSize / 4, '#') + "\r\n";
  WriteText(Path, filler + std::string(DefaultSettingsText) + filler);
  EXPECT_EQ("", SaveSettingsFile(Path, 1, 2, 3, 0));
  EXPECT_TRUE(filler + Saved(1, 2, 3, 0) + filler == ReadText(Path));
}

TEST_F(SettingsFileTest, BinaryFileKeepsItsBytesAroundTheAddedKeys) {
  std::string binary;
  // Because 37 is odd, any 256 steps in a row give every byte value once, so NUL, CR, LF, quotes
  // and semicolons all occur. The last byte is 0xDB and not a line end, so the added section must
  // first start a new line.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  // No '[' or '=' so that no line reads as a section or a key.
  for (char& c : binary)
    if (c == '[' || c == '=') c = '.';
  WriteText(Path, binary);
  TSettings s;
  EXPECT_EQ("", LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  EXPECT_EQ("", SaveSettingsFile(Path, 1, 2, 3, 0));
  std::string after = ReadText(Path);
  ASSERT_GT(after.size(), binary.size());
  EXPECT_EQ(binary, after.substr(0, binary.size()));
  // Parsing the result shows that the added sections are found behind the binary bytes, not merely
  // that something was appended.
  EXPECT_TRUE(SameSettings(TSettings{1, 2, 3, 0}, ParseSettings(after)));
}

// A pipe under the file's name neither hangs start-up nor closing.
TEST_F(SettingsFileTest, PipeUnderTheNameGivesDefaultsAndCannotBeWritten) {
  ASSERT_EQ(0, ::mkfifo(Path.c_str(), 0600));
  TSettings s{9, 9, 9, 9};
  // A plain blocking open of a pipe waits for the other end, and no one opens it here. Load and
  // save must both come back with a message.
  EXPECT_EQ("Unable to read " + Path, LoadSettingsFile(Path, s));
  EXPECT_TRUE(SameSettings(TSettings{0, 1, 0, 1}, s)) << Describe(s);
  EXPECT_EQ("Unable to write to " + Path, SaveSettingsFile(Path, 1, 2, 3, 0));
}

}  // namespace

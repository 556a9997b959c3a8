// Label files: ld65's and VICE's lines are read, bad lines warn and the
// reading goes on, names are found both ways, typed addresses are read as
// the monitor writes them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "disasm/Symbols.h"

namespace {

TSymbolLoad LoadText(TSymbols& symbols, const std::string& text) {
  std::istringstream in(text);
  return symbols.Load(in);
}

TEST(Symbols, ReadsLd65AndViceLines) {
  TSymbols symbols;
  // The lines differ in digit count, case, the "C:" prefix, the dot before the name, tabs, outer
  // blanks and a CR before the newline; none of this may reach the stored name or address.
  const TSymbolLoad load = LoadText(symbols,
                                    "al 00F81B .RESET\n"
                                    "al C:F809 .GETKEY\r\n"
                                    "\n"
                                    "; a comment\n"
                                    "al 00e0 SNAP\n"
                                    "  al\t0200   .LINBUF  \n");
  EXPECT_TRUE(load.Opened);
  // Four of the six lines are labels; the empty line and the ";" line neither add a symbol nor
  // warn.
  EXPECT_EQ(load.Added, 4u);
  EXPECT_TRUE(load.Warnings.empty());
  uint16_t address = 0;
  ASSERT_EQ(symbols.Find("GETKEY", address), sfFound);
  EXPECT_EQ(address, 0xF809);
  ASSERT_EQ(symbols.Find("SNAP", address), sfFound);
  EXPECT_EQ(address, 0x00E0);
  ASSERT_NE(symbols.NameAt(0xF81B), nullptr);
  EXPECT_EQ(*symbols.NameAt(0xF81B), "RESET");
  EXPECT_EQ(*symbols.NameAt(0x0200), "LINBUF");
  // NameAt matches the exact address only: $F81C is one past RESET and has no name. Offsets such
  // as "+1" belong to the disassembler's text.
  EXPECT_EQ(symbols.NameAt(0xF81C), nullptr);
  EXPECT_EQ(symbols.Find("NOSUCH", address), sfUnknown);
}

TEST(Symbols, BadLinesWarnWithTheirNumberAndTheRestIsRead) {
  struct TCase {
    const char* Line;
    TSymbolProblem Problem;
  };
  // Too few or too many fields, or a first word other than "al", make a line no label at all. With
  // the shape right, the address must fit in $FFFF and carry no prefix but "C:", and the name must
  // not be empty, start with a digit or hold a "-".
  const TCase cases[] = {
      {"hello world", spNotLabel},
      {"al F800", spNotLabel},
      {"al F800 .A .B", spNotLabel},
      {"ld F800 .A", spNotLabel},
      {"al 10000 .BIG", spBadAddress},
      {"al 00FFFFFFFF .BIG", spBadAddress},
      {"al G800 .HEX", spBadAddress},
      {"al 8:F800 .DRIVE", spBadAddress},
      {"al F800 .9LIVES", spBadName},
      {"al F800 .", spBadName},
      {"al F800 .A-B", spBadName},
  };
  for (const TCase& c : cases) {
    TSymbols symbols;
    const TSymbolLoad load = LoadText(symbols, std::string("al 0300 .FIRST\n") + c.Line + "\nal 0301 .LAST\n");
    ASSERT_EQ(load.Warnings.size(), 1u) << c.Line;
    EXPECT_EQ(load.Warnings[0].Line, 2u) << c.Line;
    EXPECT_EQ(load.Warnings[0].Problem, c.Problem) << c.Line;
    EXPECT_EQ(load.Added, 2u) << c.Line;
    EXPECT_NE(WarningText(load.Warnings[0]).find("line 2: "), std::string::npos);
  }
}

// A name given twice at one address is one symbol; at two addresses both
// addresses keep the name and the name is ambiguous; cheap local labels
// repeat without a warning; an address shows its global name first.
TEST(Symbols, Duplicates) {
  TSymbols symbols;
  const TSymbolLoad load = LoadText(symbols,
                                    "al F9ED .BEEP\n"
                                    "al F9ED .BEEP\n"
                                    "al FA57 .@row\n"
                                    "al FA33 .@row\n"
                                    "al FA33 .TAKEROWS\n"
                                    "al 0300 .TWICE\n"
                                    "al 0400 .TWICE\n");
  ASSERT_EQ(load.Warnings.size(), 1u);
  EXPECT_EQ(load.Warnings[0].Line, 7u);
  EXPECT_EQ(load.Warnings[0].Problem, spDuplicate);
  // Seven lines give six symbols, as only the second BEEP at $F9ED repeats both name and address.
  EXPECT_EQ(symbols.Size(), 6u);
  uint16_t address = 0;
  EXPECT_EQ(symbols.Find("BEEP", address), sfFound);
  EXPECT_EQ(symbols.Find("TWICE", address), sfAmbiguous);
  EXPECT_EQ(symbols.Find("@row", address), sfAmbiguous);
  EXPECT_EQ(*symbols.NameAt(0x0300), "TWICE");
  EXPECT_EQ(*symbols.NameAt(0x0400), "TWICE");
  // TAKEROWS comes after @row in the file and still wins at $FA33, so the order of the lines does
  // not decide which name is shown.
  EXPECT_EQ(*symbols.NameAt(0xFA33), "TAKEROWS");
  EXPECT_EQ(*symbols.NameAt(0xFA57), "@row");
}

TEST(Symbols, FindIgnoresCaseOnlyWhenThatIsUnique) {
  TSymbols symbols;
  symbols.Add("GetKey", 0xF809);
  symbols.Add("Beep", 0xF80F);
  symbols.Add("BEEP", 0xF9ED);
  uint16_t address = 0;
  ASSERT_EQ(symbols.Find("getkey", address), sfFound);
  EXPECT_EQ(address, 0xF809);
  // An exact spelling is taken before case is ignored, so "BEEP" is found although "Beep" exists
  // too. "beep" matches neither exactly and both without case, hence ambiguous.
  ASSERT_EQ(symbols.Find("BEEP", address), sfFound);
  EXPECT_EQ(address, 0xF9ED);
  EXPECT_EQ(symbols.Find("beep", address), sfAmbiguous);
}

// Huge files: the warnings stop at the cap and are counted; a line longer
// than the limit is skipped without being kept; a line no label file holds,
// or MaxSymbols symbols, end the reading.
TEST(Symbols, HugeInputStaysBounded) {
  std::string junk;
  for (int i = 0; i < 1000; ++i) junk += "junk\n";
  TSymbols symbols;
  TSymbolLoad load = LoadText(symbols, junk + "al 0300 .AFTER\n");
  // The cap limits the warnings kept, not the lines read: kept and counted ones add up to 1000,
  // and the label behind them is still added.
  EXPECT_EQ(load.Warnings.size(), MaxSymbolWarnings);
  EXPECT_EQ(load.MoreWarnings, 1000 - MaxSymbolWarnings);
  EXPECT_EQ(load.Added, 1u);

  TSymbols longLine;
  // "al 0300 ." is 9 characters, so the line has MaxSymbolFileLine - 1, or MaxSymbolFileLine with
  // its newline, and is already too long. The label after it ends without a newline and must be
  // read all the same.
  load = LoadText(longLine, "al 0300 ." + std::string(MaxSymbolFileLine - 10, 'A') + "\nal 0301 .NEXT");
  ASSERT_EQ(load.Warnings.size(), 1u);
  EXPECT_EQ(load.Warnings[0].Problem, spLineTooLong);
  EXPECT_EQ(longLine.Size(), 1u);
  EXPECT_NE(longLine.NameAt(0x0301), nullptr);

  TSymbols noLines;
  // The same limit reached with zero bytes is treated differently: the reading stops there, so
  // FIRST stays and NEXT is never added.
  load = LoadText(noLines, "al 0300 .FIRST\n" + std::string(MaxSymbolFileLine, '\0') + "\nal 0301 .NEXT\n");
  ASSERT_EQ(load.Warnings.size(), 1u);
  EXPECT_EQ(load.Warnings[0].Problem, spNotLabelFile);
  EXPECT_EQ(load.Warnings[0].Line, 2u);
  EXPECT_EQ(noLines.Size(), 1u);

  std::string many;
  for (size_t i = 0; i < MaxSymbols + 5; ++i) {
    char line[40];
    // The address wraps at 64 KiB while the number in the name counts on, so each line is a new
    // symbol and no duplicate warning can mix in.
    std::snprintf(line, sizeof line, "al %04zX .S%zu\n", i % 0x10000, i);
    many += line;
  }
  TSymbols full;
  load = LoadText(full, many);
  EXPECT_EQ(full.Size(), MaxSymbols);
  // Five lines are over the limit but only the first of them warns, which shows that the reading
  // ended there.
  ASSERT_EQ(load.Warnings.size(), 1u);
  EXPECT_EQ(load.Warnings[0].Problem, spTooMany);
  EXPECT_EQ(load.Warnings[0].Line, MaxSymbols + 1);
}

// Files that are no label file: a read error is no crash and keeps the
// symbols held; a pipe with no writer and an endless device end at once.
TEST(Symbols, FilesThatCannotBeReadOrNeverEnd) {
  TSymbols symbols;
  symbols.Add("KEPT", 0x1234);
  struct Case {
    std::string Path;
    bool Opened;
    int Error;
  };
  // mkdtemp writes the final name over the X's, so the template has to be a writable array.
  char tmpl[] = "/tmp/kavor-symbols-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string fifo = dir + "/labels.fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // On Linux a directory can be opened for reading and fails only at the read, with EISDIR; it
  // must still count as not opened. The pipe and the device do open, and a load that waited for a
  // writer or for an end of file would hang the test here.
  const Case cases[] = {
      {"/nonexistent/kavor.lbl", false, ENOENT},
      {dir, false, EISDIR},
      {fifo, true, 0},
      {"/dev/zero", true, 0},
  };
  // All cases load into the same table, so KEPT has to survive each one in turn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    const TSymbolLoad load = symbols.LoadFile(c.Path);
    EXPECT_EQ(load.Opened, c.Opened);
    EXPECT_EQ(load.Error, c.Error);
    EXPECT_EQ(load.Added, 0u);
    EXPECT_EQ(symbols.Size(), 1u);
  }
  EXPECT_EQ(symbols.LoadFile("/dev/zero").Warnings.at(0).Problem, spNotLabelFile);
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
}

// The label file our firmware build writes beside the ROM images names the
// kernel's routines, local ones too, the machine's addresses and the
// firmware's variables, and reads without a warning.
TEST(Symbols, FirmwareLabelFile) {
  TSymbols symbols;
  const TSymbolLoad load = symbols.LoadFile(KAVOR_FIRMWARE_LABELS);
  ASSERT_TRUE(load.Opened);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(load.Warnings.empty()) << WarningText(load.Warnings.front());
  uint16_t address = 0;
  // Only the names are checked, not where they lie, so the routines may move between firmware
  // builds. sfFound also requires that each name has a single address.
  for (const char* name : {"RESET", "GETKEY", "PUTCH", "NEXTFRAME", "KBFRAME"})
    EXPECT_EQ(symbols.Find(name, address), sfFound) << name;
  ASSERT_EQ(symbols.Find("RESET", address), sfFound);
  EXPECT_EQ(*symbols.NameAt(address), "RESET");
  struct TNamed {
    uint16_t Address;
    const char* Name;
  };
  for (const TNamed& n : {TNamed{0xBFE0, "KBROW"}, TNamed{0xB00F, "SCREEN"}, TNamed{0x00E0, "SNAP"},
                          TNamed{0x0200, "CURROW"}}) {
    const std::string* name = symbols.NameAt(n.Address);
    // The pointer is tested first, so a missing label fails the check instead of crashing the
    // test.
    EXPECT_TRUE(name && *name == n.Name) << n.Name;
  }
}

TEST(ParseAddress, HexAsTheMonitorWritesItOrASymbol) {
  TSymbols symbols;
  symbols.Add("GETKEY", 0xFB92);
  // ADD is a symbol and also three hex digits, which shows which reading wins; @x has two
  // addresses and so is ambiguous.
  symbols.Add("ADD", 0x0300);
  symbols.Add("@x", 0x0400);
  symbols.Add("@x", 0x0410);
  struct TCase {
    const char* Text;
    TAddressParse Result;
    uint16_t Address;
  };
  // A bare word is tried as a symbol first: ADD gives $0300, while $ADD is forced to hex and BEE,
  // having no symbol, falls back to it. Offsets are hex with or without "$", so GETKEY + $10 is
  // $FB92 + $10 = $FBA2. Sums do not wrap: FFFE+1 is the last address and FFFF+2 is past the end.
  // A fifth digit is a bad number, not an address past the end.
  const TCase cases[] = {
      {"F809", apOk, 0xF809},
      {"f809", apOk, 0xF809},
      {"$F809", apOk, 0xF809},
      {"0", apOk, 0x0000},
      {"  GETKEY ", apOk, 0xFB92},
      {"getkey", apOk, 0xFB92},
      {"GETKEY+3", apOk, 0xFB95},
      {"GETKEY + $10", apOk, 0xFBA2},
      {"FFFE+1", apOk, 0xFFFF},
      {"FFFF+2", apPastEnd, 0},
      {"GETKEY+FFFF", apPastEnd, 0},
      {"$FFFF+1", apPastEnd, 0},
      {"ADD", apOk, 0x0300},
      {"$ADD", apOk, 0x0ADD},
      {"BEE", apOk, 0x0BEE},
      {"", apEmpty, 0},
      {"   ", apEmpty, 0},
      {"12345", apBadNumber, 0},
      {"$12345", apBadNumber, 0},
      {"$", apBadNumber, 0},
      {"$G", apBadNumber, 0},
      {"GETKEY+", apBadNumber, 0},
      {"+3", apBadNumber, 0},
      {"F8-09", apBadNumber, 0},
      {"NOSUCH", apUnknownSymbol, 0},
      {"@x", apAmbiguousSymbol, 0},
  };
  for (const TCase& c : cases) {
    uint16_t address = 0;
    EXPECT_EQ(ParseAddress(c.Text, &symbols, address), c.Result) << c.Text;
    // The address is compared only on success; callers should not rely on what it holds after a
    // failure.
    if (c.Result == apOk) {
      EXPECT_EQ(address, c.Address) << c.Text;
    }
  }
  uint16_t address = 0;
  // Without a symbol table, names are unknown but hex still works, so ADD now reads as $0ADD.
  EXPECT_EQ(ParseAddress("GETKEY", nullptr, address), apUnknownSymbol);
  EXPECT_EQ(ParseAddress("ADD", nullptr, address), apOk);
  EXPECT_EQ(address, 0x0ADD);
}

TEST(ParseRange, OneAddressOrTwo) {
  TSymbols symbols;
  symbols.Add("KBROW", 0xBFE0);
  struct TCase {
    const char* Text;
    TAddressParse Result;
    uint16_t First, Last;
  };
  // A single address is a range of one. The ends may come in either order and are returned sorted,
  // and each side may carry its own offset: KBROW-KBROW+7 is $BFE0 to $BFE7. An end missing beside
  // the dash is a bad number, while a wholly empty text is apEmpty.
  const TCase cases[] = {
      {"BFE0", apOk, 0xBFE0, 0xBFE0},
      {"BFE0-BFE7", apOk, 0xBFE0, 0xBFE7},
      {"$BFE7 - $BFE0", apOk, 0xBFE0, 0xBFE7},
      {"KBROW-KBROW+7", apOk, 0xBFE0, 0xBFE7},
      {"0-FFFF", apOk, 0x0000, 0xFFFF},
      {"BFE0-", apBadNumber, 0, 0},
      {"-BFE0", apBadNumber, 0, 0},
      {"BFE0-BFE7-BFE9", apBadNumber, 0, 0},
      {"", apEmpty, 0, 0},
      {"NOSUCH-BFE0", apUnknownSymbol, 0, 0},
  };
  for (const TCase& c : cases) {
    // Both start at 1, which no case expects, so the $0000 of "0-FFFF" has to be written by the
    // call.
    uint16_t first = 1, last = 1;
    EXPECT_EQ(ParseRange(c.Text, &symbols, first, last), c.Result) << c.Text;
    if (c.Result == apOk) {
      EXPECT_EQ(first, c.First) << c.Text;
      EXPECT_EQ(last, c.Last) << c.Text;
    }
  }
}

}  // namespace

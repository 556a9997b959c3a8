// The disassembler: ca65 takes its text back to the same bytes, operands are
// written as ca65 reads them, symbols name addresses, and a listing can
// start before the current instruction.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disasm/Disassembler.h"
#include "disasm/Symbols.h"

namespace {

constexpr uint16_t RoundTripOrigin = 0x0400;  // AllOpcodes.cfg

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The instructions a source line of AllOpcodes.s stands for: one for a
// mnemonic, one per value of a .byte line.
int InstructionsOfLine(const std::string& line) {
  if (line.rfind("        .byte ", 0) == 0) {
    int values = 1;
    for (char c : line) values += c == ',';
    return values;
  }
  return line.size() > 8 && line.rfind("        ", 0) == 0 && line[8] >= 'a' && line[8] <= 'z' ? 1 : 0;
}

class TRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / ("kavor-disasm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Assembles text with the round trip's layout; the image, or nothing.
  std::vector<uint8_t> Assemble(const std::string& text) {
    const std::string source = (Dir / "again.s").string();
    const std::string object = (Dir / "again.o").string();
    const std::string image = (Dir / "again.bin").string();
    std::ofstream(source) << text;
    const std::string command = std::string("'") + KAVOR_CA65 + "' -o '" + object + "' '" + source + "' && '" +
                                KAVOR_LD65 + "' -C '" + KAVOR_ROUNDTRIP_CFG + "' -o '" + image + "' '" + object + "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(image);
  }

  std::filesystem::path Dir;
};

// Every documented opcode in every mode, and every other opcode as a byte,
// goes from bytes to text and back to the same bytes; each source line comes
// back as one instruction, so no opcode's length is wrong.
TEST_F(TRoundTrip, CaAssemblesTheTextToTheSameBytes) {
  const std::vector<uint8_t> original = ReadFile(KAVOR_ROUNDTRIP_BIN);
  ASSERT_GT(original.size(), 256u);
  std::array<uint8_t, 65536> memory{};
  std::copy(original.begin(), original.end(), memory.begin() + RoundTripOrigin);

  // Branches are written with their targets: the text says where it sits.
  std::string text = ".setcpu \"6502\"\n.segment \"CODE\"\n.org $0400\n";
  std::set<uint8_t> opcodes;
  int instructions = 0;
  for (uint32_t at = RoundTripOrigin; at < RoundTripOrigin + original.size();) {
    const TInstruction in = Disassemble(uint16_t(at), memory);
    text += "        " + in.Text + "\n";
    opcodes.insert(in.Bytes[0]);
    EXPECT_EQ(IsDocumented(in.Bytes[0]), in.Text.rfind(".byte", 0) != 0) << in.Text;
    at += in.Length;
    ++instructions;
  }
  EXPECT_EQ(opcodes.size(), 256u) << "the fixture holds every opcode";

  int sourceInstructions = 0;
  std::ifstream source(KAVOR_ROUNDTRIP_SOURCE);
  for (std::string line; std::getline(source, line);) sourceInstructions += InstructionsOfLine(line);
  EXPECT_EQ(instructions, sourceInstructions);

  EXPECT_EQ(Assemble(text), original) << text;
}

// The same with symbols: the operands named exactly and a few bytes past a
// symbol ("S0010+2") come back to the same bytes once the symbols are
// defined ahead of the code, zero-page ones and "a:" included.
TEST_F(TRoundTrip, TextWithSymbolsAssemblesToTheSameBytes) {
  const std::vector<uint8_t> original = ReadFile(KAVOR_ROUNDTRIP_BIN);
  ASSERT_GT(original.size(), 256u);
  std::array<uint8_t, 65536> memory{};
  std::copy(original.begin(), original.end(), memory.begin() + RoundTripOrigin);
  const uint32_t end = RoundTripOrigin + uint32_t(original.size());

  // A symbol 0 to 4 bytes below each operand address in turn: four of five
  // are named, the fifth is too far and stays hexadecimal (unless another
  // symbol is near).
  TSymbols symbols;
  std::string definitions;
  std::set<uint16_t> seen;
  for (uint32_t at = RoundTripOrigin; at < end;) {
    const TInstruction in = Disassemble(uint16_t(at), memory);
    at += in.Length;
    if (in.Mode == amImplied || in.Mode == amAccumulator || in.Mode == amImmediate || in.Mode == amNone) continue;
    if (!seen.insert(in.Operand).second) continue;
    const unsigned below = unsigned(seen.size() % 5);
    if (in.Operand < below) continue;
    const uint16_t address = uint16_t(in.Operand - below);
    char name[8];
    std::snprintf(name, sizeof name, "S%04X", address);
    if (symbols.Add(name, address)) definitions += std::string(name) + " = $" + (name + 1) + "\n";
  }
  std::string text = ".setcpu \"6502\"\n" + definitions + ".segment \"CODE\"\n.org $0400\n";
  int named = 0, offset = 0;
  for (uint32_t at = RoundTripOrigin; at < end;) {
    const TInstruction in = Disassemble(uint16_t(at), memory, &symbols);
    text += "        " + in.Text + "\n";
    named += in.Text.find_first_of("S", 4) != std::string::npos;
    offset += in.Text.find('+') != std::string::npos;
    at += in.Length;
  }
  EXPECT_GT(offset, 20) << "offsets were written";
  EXPECT_GT(named - offset, 20) << "exact names were written";
  EXPECT_EQ(Assemble(text), original) << text;
}

// The documented set is the core's: 151 opcodes, NOP among them.
TEST(Opcodes, DocumentedSetAndLengths) {
  int documented = 0;
  for (int op = 0; op < 256; ++op) {
    const TOpcodeInfo& info = OpcodeInfo(uint8_t(op));
    documented += IsDocumented(uint8_t(op));
    if (!IsDocumented(uint8_t(op))) {
      EXPECT_EQ(info.Length, 1) << op;
    }
  }
  EXPECT_EQ(documented, 151);
  EXPECT_TRUE(IsDocumented(0xEA));
  EXPECT_EQ(OpcodeInfo(0x20).Length, 3);
  EXPECT_EQ(OpcodeInfo(0x00).Length, 1) << "BRK is one byte, as ca65 writes it";
}

struct TTextCase {
  uint16_t Address;
  std::vector<uint8_t> Bytes;
  const char* Text;
  uint16_t Operand;
};

TEST(Disassemble, OperandsAsCaWritesThem) {
  const TTextCase cases[] = {
      {0x0300, {0xA9, 0x4F}, "lda #$4F", 0x4F},
      {0x0300, {0xA5, 0x07}, "lda $07", 0x07},
      {0x0300, {0xB6, 0xFF}, "ldx $FF,y", 0xFF},
      {0x0300, {0xAD, 0x12, 0x00}, "lda a:$0012", 0x0012},
      {0x0300, {0xBD, 0x00, 0x00}, "lda a:$0000,x", 0x0000},
      {0x0300, {0x99, 0xFF, 0x00}, "sta a:$00FF,y", 0x00FF},
      {0x0300, {0x8D, 0x0F, 0xB0}, "sta $B00F", 0xB00F},
      {0x0300, {0x4C, 0x12, 0x00}, "jmp $0012", 0x0012},
      {0x0300, {0x20, 0x09, 0xF8}, "jsr $F809", 0xF809},
      {0x0300, {0x6C, 0xFF, 0x10}, "jmp ($10FF)", 0x10FF},
      {0x0300, {0x81, 0xE8}, "sta ($E8,x)", 0xE8},
      {0x0300, {0x31, 0xF6}, "and ($F6),y", 0xF6},
      {0x0300, {0x0A}, "asl a", 0},
      {0x0300, {0x60}, "rts", 0},
      {0x0300, {0x00}, "brk", 0},
      {0x0300, {0x02}, ".byte $02", 0},
      {0x0300, {0xFF}, ".byte $FF", 0},
      {0x0300, {0x0C}, ".byte $0C", 0},
      // Branch targets from the address after the branch, wrapping at 64 KiB.
      {0x1000, {0xD0, 0xFE}, "bne $1000", 0x1000},
      {0x10FE, {0xF0, 0x05}, "beq $1105", 0x1105},
      {0x1000, {0x10, 0x80}, "bpl $0F82", 0x0F82},
      {0x1000, {0x30, 0x7F}, "bmi $1081", 0x1081},
      {0xFFF0, {0x90, 0x7F}, "bcc $0071", 0x0071},
      {0x0002, {0xB0, 0xF0}, "bcs $FFF4", 0xFFF4},
  };
  for (const TTextCase& c : cases) {
    uint8_t bytes[3] = {};
    std::copy(c.Bytes.begin(), c.Bytes.end(), bytes);
    const TInstruction in = DisassembleBytes(c.Address, bytes);
    EXPECT_EQ(in.Text, c.Text);
    EXPECT_EQ(in.Length, c.Bytes.size()) << c.Text;
    EXPECT_EQ(in.Operand, c.Operand) << c.Text;
  }
}

// Names for addresses, with a small offset past the nearest symbol below
// where an address has none of its own; never for immediate values.
TEST(Disassemble, SymbolsNameAddressesButNotValues) {
  TSymbols symbols;
  symbols.Add("GETKEY", 0xF809);
  symbols.Add("KBROW", 0xBFE0);
  symbols.Add("SNAP", 0x00E0);
  symbols.Add("LOOP", 0x1000);
  symbols.Add("NEXT", 0x1002);
  symbols.Add("TOP", 0xFFFE);
  const TTextCase cases[] = {
      {0x0300, {0x20, 0x09, 0xF8}, "jsr GETKEY", 0},
      {0x0300, {0xAD, 0xE0, 0xBF}, "lda KBROW", 0},
      {0x0300, {0xDD, 0xE0, 0xBF}, "cmp KBROW,x", 0},
      {0x0300, {0xA5, 0xE0}, "lda SNAP", 0},
      {0x0300, {0xB5, 0xE0}, "lda SNAP,x", 0},
      {0x0300, {0xB1, 0xE0}, "lda (SNAP),y", 0},
      {0x0300, {0xAD, 0xE0, 0x00}, "lda a:SNAP", 0},
      {0x0300, {0x6C, 0x09, 0xF8}, "jmp (GETKEY)", 0},
      {0x1000, {0xD0, 0xFE}, "bne LOOP", 0},
      {0x0300, {0xA9, 0xE0}, "lda #$E0", 0},
      {0x0300, {0xA9, 0xE1}, "lda #$E1", 0},
      // Up to three bytes past a symbol.
      {0x0300, {0xAD, 0xE1, 0xBF}, "lda KBROW+1", 0},
      {0x0300, {0xAD, 0xE3, 0xBF}, "lda KBROW+3", 0},
      {0x0300, {0xAD, 0xE4, 0xBF}, "lda $BFE4", 0},
      {0x0300, {0x20, 0x0A, 0xF8}, "jsr GETKEY+1", 0},
      {0x0300, {0xB5, 0xE2}, "lda SNAP+2,x", 0},
      {0x0300, {0x91, 0xE1}, "sta (SNAP+1),y", 0},
      {0x0300, {0xBD, 0xE3, 0x00}, "lda a:SNAP+3,x", 0},
      {0x0300, {0x6C, 0xE1, 0xBF}, "jmp (KBROW+1)", 0},
      {0x1000, {0xD0, 0xFF}, "bne LOOP+1", 0},
      // The nearest symbol below, and an address's own name first.
      {0x0300, {0xAD, 0x03, 0x10}, "lda NEXT+1", 0},
      {0x0300, {0xAD, 0x02, 0x10}, "lda NEXT", 0},
      // Not round past $FFFF: $0000 is not TOP+2.
      {0x0300, {0xA5, 0x00}, "lda $00", 0},
      {0x0300, {0xAD, 0xFF, 0xFF}, "lda TOP+1", 0},
  };
  for (const TTextCase& c : cases) {
    uint8_t bytes[3] = {};
    std::copy(c.Bytes.begin(), c.Bytes.end(), bytes);
    EXPECT_EQ(DisassembleBytes(c.Address, bytes, &symbols).Text, c.Text);
  }
}

// The reader is asked for the instruction's own bytes only, wrapping from
// $FFFF to $0000, and the 64 KiB image gives the same.
TEST(Disassemble, ReadsOnlyItsBytesAndWraps) {
  std::array<uint8_t, 65536> memory{};
  memory[0xFFFF] = 0x20;
  memory[0x0000] = 0x09;
  memory[0x0001] = 0xF8;
  memory[0x0002] = 0xEA;
  std::vector<uint16_t> asked;
  const TReadByte read = [&](uint16_t a) {
    asked.push_back(a);
    return memory[a];
  };
  const TInstruction fromReader = Disassemble(0xFFFF, read);
  EXPECT_EQ(asked, (std::vector<uint16_t>{0xFFFF, 0x0000, 0x0001}));
  EXPECT_EQ(fromReader.Text, "jsr $F809");
  EXPECT_EQ(FormatBytes(fromReader), "20 09 F8");
  const TInstruction fromImage = Disassemble(0xFFFF, memory);
  EXPECT_EQ(fromImage.Text, fromReader.Text);
  EXPECT_EQ(FormatBytes(fromImage), "20 09 F8");

  asked.clear();
  memory[0x0300] = 0x02;
  EXPECT_EQ(FormatBytes(Disassemble(0x0300, read)), "02");
  EXPECT_EQ(asked, (std::vector<uint16_t>{0x0300}));
}

// A listing before PC starts on an instruction that leads into PC, not in
// the middle of one, even with data of no-op opcodes in front.
TEST(ListingStart, FindsTheInstructionsLeadingToAnAddress) {
  std::array<uint8_t, 65536> memory{};
  memory.fill(0xFF);
  // $0300: data, then lda #$01 / sta $1234 / jsr $F809 / inx at $0308.
  const uint8_t code[] = {0x02, 0x8D, 0x20, 0xA9, 0x01, 0x8D, 0x34, 0x12, 0x20, 0x09, 0xF8, 0xE8};
  std::copy(std::begin(code), std::end(code), memory.begin() + 0x0300);
  const TReadByte read = [&](uint16_t a) { return memory[a]; };
  EXPECT_EQ(ListingStart(0x030B, 3, read), 0x0303);
  EXPECT_EQ(ListingStart(0x030B, 1, read), 0x0308);
  EXPECT_EQ(ListingStart(0x030B, 0, read), 0x030B);
  // Walking forward from the start lands on the address.
  uint16_t at = ListingStart(0x030B, 3, read);
  for (int i = 0; i < 3; ++i) at = uint16_t(at + Disassemble(at, read).Length);
  EXPECT_EQ(at, 0x030B);
  // At the bottom of memory the listing wraps to the top.
  memory[0xFFFE] = 0xA9;
  memory[0xFFFF] = 0x01;
  EXPECT_EQ(ListingStart(0x0000, 1, read), 0xFFFE);
}

// A pinned address always begins a line: an instruction that would run over
// it shows byte by byte as data, so that a listing scrolled back from an
// address no code leads into still shows that address as a line, and PC
// reached by a jump into what reads as an operand still gets its line.
TEST(ListingLines, PinnedAddressesBeginALine) {
  std::array<uint8_t, 65536> memory{};
  memory.fill(0xEA);
  // $0300: a9 8d 20 | e8 ...: lda #$8D, jsr $EAE8 when read from $0300.
  const uint8_t bytes[] = {0xA9, 0x8D, 0x20, 0xE8};
  std::copy(std::begin(bytes), std::end(bytes), memory.begin() + 0x0300);
  struct TCase {
    std::vector<uint16_t> Pins;
    std::vector<std::string> Lines;  // "address text"
  };
  const TCase cases[] = {
      {{}, {"0300 lda #$8D", "0302 jsr $EAE8", "0305 nop"}},
      {{0x0300, 0x0302}, {"0300 lda #$8D", "0302 jsr $EAE8", "0305 nop"}},  // already line starts
      {{0x0301}, {"0300 .byte $A9", "0301 sta $E820", "0304 nop"}},
      {{0x0304}, {"0300 lda #$8D", "0302 .byte $20", "0303 inx", "0304 nop"}},
      {{0x0303, 0x0301}, {"0300 .byte $A9", "0301 .byte $8D", "0302 .byte $20", "0303 inx"}},
      {{0x0200}, {"0300 lda #$8D", "0302 jsr $EAE8", "0305 nop"}},  // far away
  };
  for (const TCase& c : cases) {
    const std::vector<TInstruction> lines = ListingLines(0x0300, int(c.Lines.size()), memory, c.Pins);
    std::vector<std::string> texts;
    char address[8];
    for (const TInstruction& in : lines) {
      std::snprintf(address, sizeof address, "%04X ", in.Address);
      texts.push_back(address + in.Text);
    }
    EXPECT_EQ(texts, c.Lines);
  }
  // A data line is one byte, its text ca65's.
  const TInstruction data = DataByte(0x0300, 0x20);
  EXPECT_EQ(data.Length, 1);
  EXPECT_EQ(FormatBytes(data), "20");
  EXPECT_EQ(data.Text, ".byte $20");
}

}  // namespace

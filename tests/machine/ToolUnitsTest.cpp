// The headless runner's own units: typed text and key scripts into events,
// UTF-8 decoding, and the checksums and layout of its PNG files.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "files/ImageFiles.h"
#include "files/KeyScript.h"

namespace {

// Each typed character becomes three consecutive events, down, char and up, so character i starts
// at index 3 * i. They all share frame 1, which leaves their order in the list to keep the
// characters in sequence.
TEST(TypeText, EveryKeyGoesIntoTheQueueAtFrameOne) {
  std::vector<TKeyEvent> events;
  std::vector<std::string> warnings;
  TypeText("aQ\n\xC4\x8D", events, warnings);  // a, Q, newline, c with caron
  EXPECT_TRUE(warnings.empty());
  struct Expected {
    int64_t Frame;
    uint16_t Vk;
    TShiftState Shift;
    uint8_t Char;
  };
  // A capital carries ssShift on its key. The caron letter expects key code 0 and is carried by
  // its char event alone, as the single byte 0xE8.
  const Expected expected[] = {{1, 'A', 0, 'a'}, {1, 'Q', ssShift, 'Q'}, {1, vkReturn, 0, 13}, {1, 0, 0, 0xE8}};
  ASSERT_EQ(events.size(), 12u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TKeyEvent* e = &events[3 * i];
    EXPECT_EQ(e[0].Kind, ekDown);
    EXPECT_EQ(e[0].Vk, expected[i].Vk);
    EXPECT_EQ(e[0].Shift, expected[i].Shift);
    EXPECT_EQ(e[1].Kind, ekChar);
    EXPECT_EQ(e[1].Char, expected[i].Char);
    EXPECT_EQ(e[2].Kind, ekUp);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e[k].Frame, expected[i].Frame);
  }
}

TEST(TypeText, CharactersWithoutACodeAreReportedAndTakeNoTurn) {
  std::vector<TKeyEvent> events;
  std::vector<std::string> warnings;
  // The literal is split after \xFF because a hex escape would otherwise swallow the b. The two
  // warnings are for U+65E5 and the stray byte 0xFF.
  TypeText("a\xE2\x82\xAC\xE6\x97\xA5\xFF" "b\r\nc", events, warnings);  // euro sign has code $80
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("U+65E5"), std::string::npos);
  // Five characters get through (a, euro, b, Enter, c), three events each; their char events sit
  // at 1, 4, 7, 10 and 13.
  ASSERT_EQ(events.size(), 15u);
  EXPECT_EQ(events[4].Char, 0x80);
  EXPECT_EQ(events[7].Char, 'b');
  EXPECT_EQ(events[10].Char, 13);  // "\r\n" is one Enter
  EXPECT_EQ(events[13].Char, 'c');
  EXPECT_EQ(events[12].Frame, 1);
}

TEST(Utf8, MalformedSequencesAreRefused) {
  struct Case {
    const char* Text;
    int32_t Code;
  };
  // The refused forms are an overlong slash, the surrogate U+D800, a lead byte cut short, a lone
  // continuation byte and U+110000, one past the last code point.
  const Case cases[] = {
      {"A", 'A'},           {"\xC5\xA1", 0x161},  {"\xF0\x9F\x98\x80", 0x1F600},
      {"\xC0\xAF", -1},     {"\xED\xA0\x80", -1}, {"\xC5", -1},
      {"\x80", -1},         {"\xF4\x90\x80\x80", -1},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(NextUtf8(c.Text, pos), c.Code) << c.Text;
    // The position must advance even on a refusal, or a caller looping over bad text would never
    // finish.
    EXPECT_GE(pos, 1u);
  }
}

TEST(KeyScript, ParsesEveryKindOfLine) {
  // Comment and blank lines yield no events, so eight lines give six. A # inside quotes is a
  // character, not a comment, and the last line checks that upper case and a CR before the newline
  // are accepted.
  std::istringstream in(
      "# a comment\n"
      "3 down 0x41 shift ctrl\n"
      "\n"
      "3 char 'a'   # trailing comment\n"
      "3 char '#'\n"
      "4 char 179\n"
      "4 char '\xC5\xBE'\n"
      "5 UP\r\n");
  TKeyScript script;
  ASSERT_EQ(ParseKeyScript(in, script), "");
  const std::vector<TKeyEvent>& events = script.Events;
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].Frame, 3);
  EXPECT_EQ(events[0].Kind, ekDown);
  EXPECT_EQ(events[0].Vk, 0x41);
  EXPECT_EQ(events[0].Shift, ssShift | ssCtrl);
  EXPECT_EQ(events[1].Char, 'a');
  EXPECT_EQ(events[2].Char, '#');
  EXPECT_EQ(events[3].Char, 179);
  EXPECT_EQ(events[4].Char, 0x9E);  // z with caron in Windows-1250
  EXPECT_EQ(events[5].Kind, ekUp);
  EXPECT_EQ(events[5].Frame, 5);
}

TEST(KeyScript, NamesTheLineOfAMistake) {
  const char* bad[] = {
      "x down 65", "0 end 1", "-1 up", "0 up", "2 press 65", "2 down", "2 down 70000", "2 down 65 meta",
      "2 char 256", "2 char 'ab'", "2 char '\xE6\x97\xA5'", "2 up now", "2 char",
  };
  for (const char* line : bad) {
    std::istringstream in(std::string("1 up\n") + line + "\n");
    TKeyScript script;
    // rfind with position 0 matches only at the start, which makes this a prefix test.
    EXPECT_EQ(ParseKeyScript(in, script).rfind("line 2: ", 0), 0u) << line;
  }
}

// A complaint shows what the line held, a NUL and other control bytes
// included, instead of stopping at them.
TEST(KeyScript, QuotesUnprintableBytesInItsComplaint) {
  // The explicit length carries the text past the embedded NUL, where construction from a plain C
  // string would stop.
  std::istringstream in(std::string("1 up\n2 ch\0ar 65\n", 17));
  TKeyScript script;
  EXPECT_EQ(ParseKeyScript(in, script),
            "line 2: down, char, up, snapshot, state or end expected, not \"ch\\x00ar\"");
}

// An editor's byte-order mark in front of the first line is skipped; one
// anywhere else is a mistake like any other byte.
TEST(KeyScript, SkipsAByteOrderMarkAtTheStart) {
  std::istringstream in("\xEF\xBB\xBF" "1 char 'q'\n");
  TKeyScript script;
  ASSERT_EQ(ParseKeyScript(in, script), "");
  ASSERT_EQ(script.Events.size(), 1u);
  EXPECT_EQ(script.Events[0].Char, 'q');
  std::istringstream later("1 up\n\xEF\xBB\xBF" "2 up\n");
  TKeyScript again;
  EXPECT_EQ(ParseKeyScript(later, again).rfind("line 2: ", 0), 0u);
}

TEST(Checksums, MatchTheirKnownValues) {
  const auto* digits = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(Crc32(digits, 9), 0xCBF43926u);
  // Passing the checksum of the first four bytes as the third argument continues it, so the two
  // pieces must give the same value as the whole.
  EXPECT_EQ(Crc32(digits + 4, 5, Crc32(digits, 4)), 0xCBF43926u);
  EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
  std::vector<uint8_t> big(100000, 0xFF);  // sums past the modulus
  EXPECT_EQ(Adler32(big.data(), big.size()), Adler32(big.data() + 50000, 50000, Adler32(big.data(), 50000)));
}

// The first byte is widened before the shift because a value of 0x80 or more moved up 24 bits does
// not fit a signed int.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Walks the chunks, checks their CRCs and returns the inflated IDAT of a
// stream of stored blocks.
std::vector<uint8_t> InflatePng(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height) {
  std::vector<uint8_t> z, raw;
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1A\n", 8), 0);
  size_t at = 8;
  // A chunk takes 12 bytes besides its data: a 4-byte length, a 4-byte type and a 4-byte CRC.
  while (at + 12 <= png.size()) {
    const uint32_t n = Big32(&png[at]);
    const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
    // The CRC covers the type and the data but not the length, hence the start at + 4 and the size
    // n + 4.
    EXPECT_EQ(Big32(&png[at + 8 + n]), Crc32(&png[at + 4], n + 4)) << type;
    if (type == "IHDR") {
      width = Big32(&png[at + 8]);
      height = Big32(&png[at + 12]);
      EXPECT_EQ(png[at + 16], 1);  // bit depth
      EXPECT_EQ(png[at + 17], 0);  // grey
    }
    // The data of successive IDAT chunks forms one zlib stream, so it is joined before any of it
    // is decoded.
    if (type == "IDAT") z.insert(z.end(), png.begin() + long(at) + 8, png.begin() + long(at + 8 + n));
    at += 12 + n;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0);  // zlib header check bits
  size_t p = 2;
  for (bool last = false; !last;) {
    // Bit 0 marks the final block and bits 1 and 2 give its type, zero meaning stored. Length and
    // complement follow in little-endian order, making a 5-byte header before the data.
    last = z[p] & 1;
    EXPECT_EQ(z[p] & 6, 0);  // stored block
    const unsigned len = z[p + 1] | z[p + 2] << 8, nlen = z[p + 3] | z[p + 4] << 8;
    EXPECT_EQ(len ^ 0xFFFF, nlen);
    raw.insert(raw.end(), z.begin() + long(p) + 5, z.begin() + long(p + 5 + len));
    p += 5 + len;
  }
  // The Adler-32 trailer is big-endian, unlike the block lengths, and is taken over the unpacked
  // bytes. Its four bytes must end the stream.
  EXPECT_EQ(Big32(&z[p]), Adler32(raw.data(), raw.size()));
  EXPECT_EQ(p + 4, z.size());
  return raw;
}

TEST(Png, HoldsTheRowsBehindFilterBytes) {
  std::vector<uint8_t> rows(48 * 128);
  // Each row starts 48 * 13 = 624, or 112 modulo 256, further on than the one before, so
  // neighbouring rows differ and a row written twice or out of step shows up.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13);
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> raw = InflatePng(EncodePng1(rows.data(), 384, 128, 48), width, height);
  EXPECT_EQ(width, 384u);
  EXPECT_EQ(height, 128u);
  // 384 pixels at one bit each are 48 bytes, plus one filter byte in front of every row.
  ASSERT_EQ(raw.size(), 128u * 49);
  for (size_t y = 0; y < 128; ++y) {
    EXPECT_EQ(raw[y * 49], 0);
    EXPECT_EQ(std::memcmp(&raw[y * 49 + 1], &rows[y * 48], 48), 0) << y;
  }
}

TEST(Png, SplitsLargeImagesIntoSeveralStoredBlocks) {
  // A stored block holds at most 65535 bytes, so 100 rows of 1001 bytes need at least two;
  // InflatePng checks each block's header and the checksum across them.
  std::vector<uint8_t> rows(1000 * 100, 0xA5);  // 8000 x 100 pixels: 100100 raw bytes
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> raw = InflatePng(EncodePng1(rows.data(), 8000, 100, 1000), width, height);
  EXPECT_EQ(raw.size(), 100u * 1001);
}

}  // namespace

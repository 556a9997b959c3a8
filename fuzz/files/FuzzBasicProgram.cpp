// The BASIC lister on fuzzed program bytes at $2001: it never reads outside
// the program's room, its text has one line a program line, and a program
// cut off with a 0 where the lister stopped lists to the same text, whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/BasicProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t Start = 0x2001, End = 0xB00F;
  // Only the program's room is memory: the rest is out of bounds for the
  // sanitizer, apart from the 0 at $2000 before it.
  std::vector<uint8_t> room(End - Start + 1, 0xFF);
  std::memcpy(room.data(), data, std::min(size, room.size() - 1));
  uint8_t* mem = room.data() - Start;
  const TBasicListing listing = ListBasicProgram(mem);

  size_t lines = 0;
  for (char c : listing.Text) lines += c == '\n';
  if (lines != listing.Lines || (!listing.Text.empty() && listing.Text.back() != '\n')) std::abort();
  if (listing.State == TBasicListing::lsWhole) return 0;
  if (listing.DamagedAt < Start || listing.DamagedAt >= End) std::abort();
  if ((listing.State == TBasicListing::lsNoProgram) != (listing.Lines == 0)) std::abort();
  room[listing.DamagedAt - Start] = 0;
  const TBasicListing cut = ListBasicProgram(mem);
  if (cut.State != TBasicListing::lsWhole || cut.Text != listing.Text || cut.LastLine != listing.LastLine)
    std::abort();
  return 0;
}

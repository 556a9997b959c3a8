#include "machine/HostKeys.h"

namespace {

struct TCharKey {
  char32_t Char;
  uint16_t Vk;
};

// Signs, by the key that types them on the usual layouts: the shifted signs
// of the digit row give the digit, the rest the OEM key codes.
constexpr TCharKey SignKeys[] = {
    {U'!', '1'},   {U'@', '2'},   {U'#', '3'},   {U'$', '4'},   {U'%', '5'},   {U'^', '6'},
    {U'&', '7'},   {U'*', '8'},   {U'(', '9'},   {U')', '0'},   {U';', 186},   {U':', 186},
    {U'=', 187},   {U'+', 187},   {U',', 188},   {U'<', 188},   {U'-', 189},   {U'_', 189},
    {U'.', 190},   {U'>', 190},   {U'/', 191},   {U'?', 191},   {U'`', 192},   {U'~', 192},
    {U'[', 219},   {U'{', 219},   {U'\\', 220},  {U'|', 220},   {U']', 221},   {U'}', 221},
    {U'\'', 222},  {U'"', 222},
    // The Croatian letters on their layout's OEM keys: Š, Đ, Č, Ć, Ž.
    {0x0160, 219}, {0x0110, 221}, {0x010C, 186}, {0x0106, 222}, {0x017D, 220},
};

}  // namespace

uint16_t PrintableKeyVk(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return static_cast<uint16_t>(c);
  for (const TCharKey& k : SignKeys)
    if (k.Char == c) return k.Vk;
  return 0;
}

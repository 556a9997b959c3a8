/*
 * Builds the status texts from the caller's values alone and keeps no state between calls.
 */
#include "machine/StatusLine.h"

std::string StatusText(uint8_t mem0202, bool graphicsLock) {
  // The firmware keeps $FF at $0202 while its capitals mode is on.
  std::string text = mem0202 == 0xFF ? " [A] " : " [a] ";
  if (graphicsLock) text += " [G]";
  return text;
}

std::string PasteStatusText(const TPasteState& paste) {
  const std::string counts = std::to_string(paste.Typed) + "/" + std::to_string(paste.Total);
  std::string text;
  // Active wins over Cancelled, and both over an empty Total. The counts of skipped and refused
  // characters follow whichever text was chosen: active, 3 of 10 typed and 2 skipped gives
  // "Lijepljenje 3/10, preskočeno 2".
  if (paste.Active)
    text = "Lijepljenje " + counts;
  else if (paste.Cancelled)
    text = "Lijepljenje prekinuto " + counts;
  else if (paste.Total == 0)
    text = "Nema znakova koje Kavor može upisati";
  else
    text = "Zalijepljeno " + counts;
  if (paste.Skipped > 0) text += ", preskočeno " + std::to_string(paste.Skipped);
  if (paste.Refused > 0) text += ", odbijeno " + std::to_string(paste.Refused) + " (red tipki je pun)";
  return text;
}

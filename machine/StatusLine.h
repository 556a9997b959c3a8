// The status line's texts that every front end shows, in UTF-8: the
// firmware's capitals mode and the graphics lock, and a paste's progress.
#pragma once

#include <cstdint>
#include <string>

#include "machine/KeyQueue.h"

// " [A] " while the firmware keeps $FF at $0202 (its capitals mode), else
// " [a] "; " [G]" added while the graphics lock holds.
std::string StatusText(uint8_t mem0202, bool graphicsLock);

// A paste's progress or its end: "Lijepljenje 3/10", "Zalijepljeno 10/10",
// with the characters skipped and refused.
std::string PasteStatusText(const TPasteState& paste);

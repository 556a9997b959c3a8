// These tests drive the machine without the run loop; the core's frame
// callback only has to exist.
#include "cpu6502/cpu6502.h"

TCpuRequest FrameCallback() { return crQuit; }

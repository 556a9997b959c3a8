#include "cpu6502/cpu6502.h"

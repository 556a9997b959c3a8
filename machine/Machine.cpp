#include "machine/Machine.h"

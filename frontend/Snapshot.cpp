#include "frontend/Snapshot.h"

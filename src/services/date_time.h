#pragma once

// The date-time values moved to the platform layer (local time is the system's); this name stays for
// existing callers.
#include "platform/date_time.h"

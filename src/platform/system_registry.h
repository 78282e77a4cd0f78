#pragma once

#include "platform/registry.h"

namespace vantrel::platform {

// The registry of the user the client runs for (a FileRegistry on DefaultRegistryFile(), made on first
// use), the default of the application context.
Registry& SystemRegistry();

}  // namespace vantrel::platform

/*
 * Returns one process-wide FileRegistry, built on the first call from DefaultRegistryFile.
 */
#include "platform/system_registry.h"

namespace vantrel::platform {

Registry& SystemRegistry() {
    static FileRegistry registry(DefaultRegistryFile());
    return registry;
}

}  // namespace vantrel::platform

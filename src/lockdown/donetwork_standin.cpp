#include "lockdown/donetwork.h"

namespace vantrel::lockdown {

// Stand-in until the network control is built: the sharing services are left as they are.
void donetwork(bool /*on*/) {}

}  // namespace vantrel::lockdown

#pragma once

namespace vantrel::lockdown {

// Starts (on = true) or stops the file-sharing services of the workstation; failures are silent.
void donetwork(bool on);

}  // namespace vantrel::lockdown

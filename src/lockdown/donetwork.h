#pragma once

namespace vantrel::platform {
class ServiceControl;
}

namespace vantrel::lockdown {

// The Windows file-sharing services, in the order they are stopped.
inline constexpr const char* SharingServices[] = {"Browser", "LmHosts", "Lanmanserver", "Server"};

// Stops (on = false) the file-sharing services of the workstation: "Browser", then up to 1 s for it to
// stop, "LmHosts", then up to 5 s, "Lanmanserver" and "Server". on = true starts them again, in the
// opposite order. Without a service control (null) nothing is touched; every failure is silent.
void donetwork(bool on, platform::ServiceControl* services);

// Enables the process's right to shut the machine down. Nothing to do here: the right to stop services
// is granted to the client by the system's authorization rules, not taken by the process.
void AdjustToken();

}  // namespace vantrel::lockdown

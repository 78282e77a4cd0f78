#pragma once

#include <span>
#include <string>

namespace vantrel::platform {

// The workstation's IPv4 address in dotted decimal, the one other machines know it by: the first address
// the host name resolves to that is not a loopback address; else the first non-loopback address of a
// network interface that is up; else the first address the host name resolves to; else the first interface
// address; else "". (Many systems resolve their own name to 127.0.1.1, which would be the same on every
// workstation of a room.)
std::string FirstIPv4Address();

// The choice of FirstIPv4Address among the resolved and the interface addresses, each in its order.
std::string PreferredIPv4Address(std::span<const std::string> resolved,
                                 std::span<const std::string> interfaces);

}  // namespace vantrel::platform

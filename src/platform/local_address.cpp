/*
 * Collects IPv4 addresses as dotted-decimal text from two sources: resolving the host name, and
 * listing the network interfaces that are up. Each helper copies the addresses into plain strings
 * and frees the system list before it returns. PreferredIPv4Address then ranks the two lists.
 */
#include "platform/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace vantrel::platform {
namespace {

std::string DottedDecimal(const sockaddr* address) {
    sockaddr_in ipv4{};
    // The address is copied rather than cast, so the sockaddr need not be aligned for sockaddr_in.
    // Callers pass only AF_INET addresses here.
    std::memcpy(&ipv4, address, sizeof ipv4);
    std::array<char, INET_ADDRSTRLEN> text{};
    if (::inet_ntop(AF_INET, &ipv4.sin_addr, text.data(), text.size()) == nullptr) {
        return {};
    }
    return text.data();
}

std::vector<std::string> ResolvedHostAddresses() {
    std::array<char, 256> host{};
    // One byte is held back, so the zero-filled array stays terminated even if gethostname cuts a
    // long name short.
    if (::gethostname(host.data(), host.size() - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.data(), nullptr, &hints, &list) != 0) {
        return {};
    }
    std::vector<std::string> addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            if (std::string text = DottedDecimal(entry->ai_addr); !text.empty()) {
                addresses.push_back(std::move(text));
            }
        }
    }
    ::freeaddrinfo(list);
    return addresses;
}

std::vector<std::string> InterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::vector<std::string> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & IFF_UP) != 0) {
            if (std::string text = DottedDecimal(entry->ifa_addr); !text.empty()) {
                addresses.push_back(std::move(text));
            }
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

bool IsLoopback(const std::string& address) {
    return address.starts_with("127.");
}

const std::string* FirstNonLoopback(std::span<const std::string> addresses) {
    for (const std::string& address : addresses) {
        if (!IsLoopback(address)) {
            return &address;
        }
    }
    return nullptr;
}

}  // namespace

std::string PreferredIPv4Address(std::span<const std::string> resolved,
                                 std::span<const std::string> interfaces) {
    if (const std::string* address = FirstNonLoopback(resolved)) {
        return *address;
    }
    if (const std::string* address = FirstNonLoopback(interfaces)) {
        return *address;
    }
    if (!resolved.empty()) {
        return resolved.front();
    }
    return interfaces.empty() ? std::string() : interfaces.front();
}

std::string FirstIPv4Address() {
    const std::vector<std::string> resolved = ResolvedHostAddresses();
    // The empty interface list skips getifaddrs entirely. The result is unchanged by this, because
    // a non-loopback resolved address is picked before any interface address.
    if (FirstNonLoopback(resolved) != nullptr) {
        return PreferredIPv4Address(resolved, {});
    }
    return PreferredIPv4Address(resolved, InterfaceAddresses());
}

}  // namespace vantrel::platform

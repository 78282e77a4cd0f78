#include "platform/local_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

TEST(LocalAddress, PrefersAddressesOtherMachinesCanReach) {
    using List = std::vector<std::string>;
    const struct {
        List resolved;
        List interfaces;
        std::string expected;
    } cases[] = {
        {{"127.0.1.1", "10.0.0.5", "10.0.0.6"}, {"192.168.1.2"}, "10.0.0.5"},
        {{"127.0.1.1"}, {"127.0.0.1", "192.168.1.2"}, "192.168.1.2"},
        {{"127.0.1.1"}, {"127.0.0.1"}, "127.0.1.1"},
        {{}, {"127.0.0.1"}, "127.0.0.1"},
        {{}, {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreferredIPv4Address(c.resolved, c.interfaces), c.expected);
    }
}

TEST(LocalAddress, FirstIPv4AddressIsDottedDecimalOrEmpty) {
    const std::string address = FirstIPv4Address();
    in_addr parsed{};
    EXPECT_TRUE(address.empty() || ::inet_pton(AF_INET, address.c_str(), &parsed) == 1) << address;
}

}  // namespace
}  // namespace vantrel::platform

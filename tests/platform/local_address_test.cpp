#include "platform/local_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/package_tools.h"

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

// Read back against the system's own tools: the address is one the machine has (an up interface's, as `ip`
// lists them, or the host name's, as `getent` resolves it), and not a loopback one when the machine has
// another (what `hostname -I` lists); every Linux machine has at least the loopback address.
TEST(LocalAddress, FirstIPv4AddressIsOneOfTheMachinesOwn) {
    if (!test::HasProgram("ip") || !test::HasProgram("getent")) {
        GTEST_SKIP() << "needs ip (iproute2) and getent";
    }
    std::set<std::string> own;
    std::istringstream interfaces(
        test::CommandOutput("ip -4 -o addr show up | awk '{ sub(\"/.*\", \"\", $4); print $4 }'"));
    std::istringstream resolved(test::CommandOutput("getent ahostsv4 \"$(hostname)\" | awk '{ print $1 }'"));
    for (std::istream* lines :
         {static_cast<std::istream*>(&interfaces), static_cast<std::istream*>(&resolved)}) {
        for (std::string line; std::getline(*lines, line);) {
            own.insert(line);
        }
    }
    std::istringstream reachable(test::CommandOutput("hostname -I"));
    bool hasReachable = false;
    for (std::string word; reachable >> word;) {
        hasReachable = hasReachable || word.find('.') != std::string::npos;
    }

    const std::string address = FirstIPv4Address();
    in_addr parsed{};
    ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << "'" << address << "'";
    EXPECT_TRUE(own.contains(address)) << address;
    if (hasReachable) {
        EXPECT_FALSE(address.starts_with("127.")) << address;
    }
}

}  // namespace
}  // namespace vantrel::platform

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service_control.h"

namespace vantrel::test {

// Records the service requests, as "stop Browser 1000" / "start Server 0", and carries none out.
class FakeServiceControl : public platform::ServiceControl {
  public:
    void StopServiceByName(std::string_view name, std::uint32_t maxWaitMs) override {
        calls.push_back("stop " + std::string(name) + " " + std::to_string(maxWaitMs));
    }
    void StartServiceByName(std::string_view name, std::uint32_t maxWaitMs) override {
        calls.push_back("start " + std::string(name) + " " + std::to_string(maxWaitMs));
    }

    std::vector<std::string> calls;
};

}  // namespace vantrel::test

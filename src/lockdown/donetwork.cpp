#include "lockdown/donetwork.h"

#include <cstdint>
#include <iterator>

#include "platform/service_control.h"

namespace vantrel::lockdown {
namespace {

// How long each stop may take before the next service is stopped; the last two are not awaited.
constexpr std::uint32_t StopWaitsMs[] = {1000, 5000, 0, 0};
static_assert(std::size(StopWaitsMs) == std::size(SharingServices));

}  // namespace

void donetwork(bool on, platform::ServiceControl* services) {
    if (services == nullptr) {
        return;
    }
    try {
        if (on) {
            for (auto service = std::rbegin(SharingServices); service != std::rend(SharingServices);
                 ++service) {
                services->StartServiceByName(*service, 0);
            }
            return;
        }
        AdjustToken();
        for (std::size_t i = 0; i < std::size(SharingServices); ++i) {
            services->StopServiceByName(SharingServices[i], StopWaitsMs[i]);
        }
    } catch (const std::exception&) {
        // Sharing stays as it is; the exam goes on.
    }
}

void AdjustToken() {}

}  // namespace vantrel::lockdown

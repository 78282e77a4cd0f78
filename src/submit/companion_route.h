#pragma once

#include <functional>

#include "platform/remote_window.h"
#include "session/app_context.h"

namespace vantrel::platform {
class CompanionLink;
}

namespace vantrel::submit {

// The companion's window as the exam client reaches it: over its link to the companion service, which runs
// under an account of its own and cannot read the examinee's drive. A request for a network submission
// therefore hands the companion the answer packages as open files first: the proved package of the
// submission, then every other package of the paper store (the companion skips those its collection
// folder holds already). Messages of the companion go to the receiver; a connection the link makes on its
// own counts as the companion's "started", a connection lost as its "leaving".
class CompanionRoute : public platform::RemoteWindow {
  public:
    using Receiver = std::function<void(const platform::WindowMessage&)>;

    CompanionRoute(app::AppContext& context, platform::CompanionLink& link);
    void SetReceiver(Receiver receiver);

    platform::WindowHandle Find() override;
    bool Owns(platform::WindowHandle handle) const override;
    bool Post(platform::WindowHandle handle, const platform::WindowMessage& message) override;

  private:
    bool OfferPackages(platform::WindowHandle handle);
    void Deliver(std::int64_t lParam);

    app::AppContext& context_;
    platform::CompanionLink& link_;
    Receiver receiver_;
};

}  // namespace vantrel::submit

#pragma once

// The answer window's fixture wired to the real companion service the way the program entry wires a room's
// workstation: the client's companion messages go over the service's link. The including test program
// defines QORVANE_PATH.

#include <memory>
#include <string>

#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "submit/client_link.h"
#include "submit/companion_route.h"
#include "support/answer_window_fixture.h"
#include "support/companion_service_process.h"
#include "support/other_user.h"
#include "support/scoped_env.h"
#include "support/submission_fakes.h"
#include "support/wait_for.h"

namespace vantrel::test {

struct ClientWithCompanion {
    // Routes the client's companion messages over the link and starts the service (set its arguments
    // first); true once the client reports online.
    bool ConnectToCompanion() {
        route = std::make_unique<submit::CompanionRoute>(*f.context, link);
        f.messenger->Route(submit::CompanionWindowClass, route.get());
        route->SetReceiver([this](const platform::WindowMessage& m) { f.bar->ReceiveFromCompanion(m); });
        link.Watch(100);
        companion.Start();
        return WaitFor([&] { return f.session->ClientOnline; });
    }

    AnswerWindowFixture f;
    ScopedEnv runtime{"VANTREL_RUNTIME_DIR", f.runtime.path().c_str()};
    RecordingWarningProgram warning{f.exam.programDir};
    CompanionServiceProcess companion{QORVANE_PATH};
    ScopedEnv companionAccount{"VANTREL_COMPANION_UID", std::to_string(CompanionUid).c_str()};
    platform::CompanionLink link{companion.socketDir / platform::CompanionLinkSocket,
                                 platform::TrustedCompanionUids()};
    std::unique_ptr<submit::CompanionRoute> route;
};

}  // namespace vantrel::test

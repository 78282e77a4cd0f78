#pragma once

#include <QDBusConnection>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace vantrel::test {

// systemd's manager as a client meets it, on a private bus of the test: each listed unit's jobs either
// finish at once ("stops") or never ("hangs"); other units are not installed. Needs a QCoreApplication.
class FakeSystemd {
  public:
    explicit FakeSystemd(const std::map<std::string, std::string>& units);

    // A connection of the client under test.
    QDBusConnection ClientBus() const { return bus_.Connect(QStringLiteral("client")); }
    // The manager's calls so far, in order: "StopUnit smbd.service replace", "Subscribe", ...
    std::vector<std::string> Calls() const;
    // The StopUnit and StartUnit calls alone.
    std::vector<std::string> JobCalls() const;

  private:
    TempDir folder_;
    PrivateBus bus_;
    std::unique_ptr<ChildProcess> manager_;
};

}  // namespace vantrel::test

#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QString>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vantrel::test {

// A program started for one test and ended (SIGTERM, then waited for) with the object.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// A D-Bus message bus of the test's own: dbus-daemon with a configuration in a temporary folder that lets
// every local client own any name, listening on a socket in that folder. Stopped with the object.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    // A new connection to the bus under the given connection name.
    QDBusConnection Connect(const QString& name) const;
    // Waits (really, up to 10 s, while a helper program starts) until some client owns the name.
    bool WaitForName(const QString& name) const;

  private:
    TempDir folder_;
    pid_t daemon_ = -1;
    QString address_;
    mutable std::vector<QString> connections_;
};

}  // namespace vantrel::test

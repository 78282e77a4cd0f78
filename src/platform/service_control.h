#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::platform {

class Clock;

// Starting and stopping system services by their Windows names. Every failure is silent: a service that
// is not installed, a manager that cannot be reached or refuses, a job that does not finish in time.
class ServiceControl {
  public:
    virtual ~ServiceControl() = default;

    // Asks the service to stop (or start) and waits until the request has been carried out, at most
    // maxWaitMs (0: does not wait).
    virtual void StopServiceByName(std::string_view name, std::uint32_t maxWaitMs) = 0;
    virtual void StartServiceByName(std::string_view name, std::uint32_t maxWaitMs) = 0;

  protected:
    ServiceControl() = default;
    ServiceControl(const ServiceControl&) = default;
    ServiceControl& operator=(const ServiceControl&) = default;
};

// The systemd unit that does a Windows service's work: the file server ("Lanmanserver", "Server") is
// smbd.service, the name and browsing services ("Browser", "LmHosts") are nmbd.service, without regard to
// case. Any other name is taken as a unit name, ".service" added when it has no unit type.
std::string ServiceUnitName(std::string_view name);

// systemd's manager over D-Bus: StopUnit / StartUnit in "replace" mode, then the job's JobRemoved signal
// is awaited, measured on the given clock. Pending D-Bus and paint events are processed while waiting,
// user input is not.
class SystemdServiceControl final : public ServiceControl {
  public:
    explicit SystemdServiceControl(Clock& clock, QDBusConnection bus = QDBusConnection::systemBus());

    void StopServiceByName(std::string_view name, std::uint32_t maxWaitMs) override;
    void StartServiceByName(std::string_view name, std::uint32_t maxWaitMs) override;

  private:
    void RunJob(const char* method, std::string_view name, std::uint32_t maxWaitMs);

    Clock& clock_;
    QDBusConnection bus_;
};

}  // namespace vantrel::platform

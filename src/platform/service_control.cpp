#include "platform/service_control.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QString>
#include <algorithm>
#include <memory>

#include "platform/clock.h"
#include "services/string_utils.h"

namespace vantrel::platform {
namespace {

const QString ManagerService = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

// How long one call to the manager may take; it answers at once unless something is badly wrong, and the
// start-up must not hang on it.
constexpr int CallTimeoutMs = 3000;
// Between two looks at the finished jobs while waiting.
constexpr std::uint32_t PollStepMs = 50;

}  // namespace

// Collects the paths of the jobs the manager reports as finished, from its creation on, so that a job
// that finishes before its own path is known is not missed.
class FinishedJobs : public QObject {
    Q_OBJECT
  public:
    explicit FinishedJobs(QDBusConnection bus) : bus_(std::move(bus)) {
        // The signal's argument types must be known before the slot can be matched to it.
        qRegisterMetaType<QDBusObjectPath>();
        bus_.connect(ManagerService, ManagerPath, ManagerInterface, QStringLiteral("JobRemoved"), this,
                     SLOT(OnJobRemoved(uint, QDBusObjectPath, QString, QString)));
        // systemd sends job signals only while some client has subscribed; an error leaves the wait to
        // its time limit.
        bus_.call(QDBusMessage::createMethodCall(ManagerService, ManagerPath, ManagerInterface,
                                                 QStringLiteral("Subscribe")),
                  QDBus::Block, CallTimeoutMs);
    }
    ~FinishedJobs() override {
        bus_.call(QDBusMessage::createMethodCall(ManagerService, ManagerPath, ManagerInterface,
                                                 QStringLiteral("Unsubscribe")),
                  QDBus::Block, CallTimeoutMs);
        bus_.disconnect(ManagerService, ManagerPath, ManagerInterface, QStringLiteral("JobRemoved"), this,
                        SLOT(OnJobRemoved(uint, QDBusObjectPath, QString, QString)));
    }
    FinishedJobs(const FinishedJobs&) = delete;
    FinishedJobs& operator=(const FinishedJobs&) = delete;

    bool Contains(const QString& job) const { return finished_.contains(job); }

    // Delivers the signals that have arrived. A round trip to the manager first (it reads its version)
    // makes sure that every signal it sent before answering is here.
    void Collect() {
        QDBusMessage version = QDBusMessage::createMethodCall(
            ManagerService, ManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        version << ManagerInterface << QStringLiteral("Version");
        bus_.call(version, QDBus::Block, CallTimeoutMs);
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

  private slots:
    void OnJobRemoved(uint /*id*/, const QDBusObjectPath& job, const QString& /*unit*/,
                      const QString& /*result*/) {
        finished_.insert(job.path());
    }

  private:
    QDBusConnection bus_;
    QSet<QString> finished_;
};

std::string ServiceUnitName(std::string_view name) {
    const std::string upper = UpperCase(name);
    if (upper == "LANMANSERVER" || upper == "SERVER") {
        return "smbd.service";
    }
    if (upper == "BROWSER" || upper == "LMHOSTS") {
        return "nmbd.service";
    }
    std::string unit(name);
    if (unit.find('.') == std::string::npos) {
        unit += ".service";
    }
    return unit;
}

SystemdServiceControl::SystemdServiceControl(Clock& clock, QDBusConnection bus)
    : clock_(clock), bus_(std::move(bus)) {}

void SystemdServiceControl::StopServiceByName(std::string_view name, std::uint32_t maxWaitMs) {
    RunJob("StopUnit", name, maxWaitMs);
}

void SystemdServiceControl::StartServiceByName(std::string_view name, std::uint32_t maxWaitMs) {
    RunJob("StartUnit", name, maxWaitMs);
}

void SystemdServiceControl::RunJob(const char* method, std::string_view name, std::uint32_t maxWaitMs) {
    if (!bus_.isConnected()) {
        return;
    }
    std::unique_ptr<FinishedJobs> finished;
    if (maxWaitMs > 0) {
        finished = std::make_unique<FinishedJobs>(bus_);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(ManagerService, ManagerPath, ManagerInterface,
                                                       QString::fromLatin1(method));
    call << QString::fromStdString(ServiceUnitName(name)) << QStringLiteral("replace");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, CallTimeoutMs);
    // An unknown unit, a refusal or no manager at all: nothing to wait for.
    if (!finished || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return;
    }
    const QString job = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    const std::uint64_t start = clock_.TickCountMs();
    for (;;) {
        finished->Collect();
        const std::uint64_t waited = clock_.TickCountMs() - start;
        if (finished->Contains(job) || waited >= maxWaitMs) {
            return;
        }
        clock_.Sleep(static_cast<std::uint32_t>(std::min<std::uint64_t>(PollStepMs, maxWaitMs - waited)));
    }
}

}  // namespace vantrel::platform

#include "service_control.moc"

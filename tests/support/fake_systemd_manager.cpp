// A stand-in for systemd's manager on a private bus, for the service-control tests:
//   fake_systemd_manager <bus address> <call log> <unit>=stops|hangs ...
// StopUnit / StartUnit of a listed unit return a new job; a "stops" job is reported finished
// (JobRemoved) right after the answer, before any later call is answered; a "hangs" job never. Any other unit
// is unknown, as systemd answers for a unit that is not installed. Every call is appended to the log as
// "<method> <unit> <mode>".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QMap>
#include <QObject>
#include <cstdio>

namespace {

class FakeManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
    Q_PROPERTY(QString Version READ Version)
  public:
    FakeManager(QString logFile, QMap<QString, QString> units)
        : logFile_(std::move(logFile)), units_(std::move(units)) {}

    QString Version() const { return QStringLiteral("252"); }

  public slots:
    QDBusObjectPath StopUnit(const QString& unit, const QString& mode) { return Job("StopUnit", unit, mode); }
    QDBusObjectPath StartUnit(const QString& unit, const QString& mode) {
        return Job("StartUnit", unit, mode);
    }
    void Subscribe() { Log("Subscribe"); }
    void Unsubscribe() { Log("Unsubscribe"); }

  signals:
    void JobRemoved(uint id, const QDBusObjectPath& job, const QString& unit, const QString& result);

  private:
    QDBusObjectPath Job(const char* method, const QString& unit, const QString& mode) {
        Log(QString::fromLatin1(method) + ' ' + unit + ' ' + mode);
        const auto behaviour = units_.constFind(unit);
        if (behaviour == units_.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                           QStringLiteral("Unit %1 not loaded.").arg(unit));
            return {};
        }
        const uint id = ++lastJob_;
        const QDBusObjectPath job(QStringLiteral("/org/freedesktop/systemd1/job/%1").arg(id));
        if (*behaviour == QLatin1String("stops")) {
            setDelayedReply(true);
            connection().send(message().createReply(QVariant::fromValue(job)));
            Log("JobRemoved " + job.path());
            emit JobRemoved(id, job, unit, QStringLiteral("done"));
        }
        return job;
    }

    void Log(const QString& line) {
        QFile file(logFile_);
        if (file.open(QIODevice::Append)) {
            file.write((line + '\n').toUtf8());
        }
    }

    QString logFile_;
    QMap<QString, QString> units_;
    uint lastJob_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_systemd_manager <bus address> <call log> <unit>=stops|hangs ...\n");
        return 2;
    }
    QMap<QString, QString> units;
    for (int i = 3; i < argc; ++i) {
        const QStringList parts = QString::fromLocal8Bit(argv[i]).split('=');
        if (parts.size() == 2) {
            units.insert(parts[0], parts[1]);
        }
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
    FakeManager manager(QString::fromLocal8Bit(argv[2]), units);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/systemd1"), &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
        std::fprintf(stderr, "fake_systemd_manager: cannot register on the bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}

#include "fake_systemd_manager.moc"

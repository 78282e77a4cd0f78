/*
 * Serves a fake udisks2 tree from one virtual object that answers every path under the root:
 * GetManagedObjects lists the blocks and drives, Unmount changes a block, and PowerOff or Eject
 * drop a drive together with its blocks. The object lives on its own QThread, and a mutex guards
 * its lists because the service thread handles messages while the test thread reads calls() and
 * drives(). The constructor connects under a unique connection name, registers the object on its
 * thread and claims the service name; the destructor unregisters and disconnects before stopping
 * the thread.
 */
#include "support/fake_udisks2.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QUuid>
#include <QVariantMap>
#include <algorithm>

namespace vantrel::test {

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Every path handled lies under Root; blocks and drives are named by what follows these prefixes,
// so .../block_devices/sdb1 is the block sdb1.
const QString Root = QStringLiteral("/org/freedesktop/UDisks2");
const QString BlockPrefix = Root + QStringLiteral("/block_devices/");
const QString DrivePrefix = Root + QStringLiteral("/drives/");

// Device paths and mount points travel as NUL-terminated byte arrays, so the terminator is
// appended by hand.
QByteArray Terminated(const std::string& text) {
    QByteArray bytes = QByteArray::fromStdString(text);
    bytes.append('\0');
    return bytes;
}

}  // namespace

// Answers raw messages itself, offering no introspection data; blocks_ and drives_ change as the
// client unmounts and removes.
class FakeUdisks2Object : public QDBusVirtualObject {
  public:
    FakeUdisks2Object(std::vector<FakeBlock> blocks, std::vector<FakeDrive> drives)
        : blocks_(std::move(blocks)), drives_(std::move(drives)) {}

    QString introspect(const QString& /*path*/) const override { return {}; }

    // Runs on the service thread for any message to Root or below; returning true means handled,
    // and every branch sends a reply or an error except a hanging unmount.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex_);
        const QString member = message.member();
        const QString path = message.path();
        if (path == Root && member == QStringLiteral("GetManagedObjects")) {
            QDBusMessage reply = message.createReply();
            reply << QVariant::fromValue(Objects());
            return connection.send(reply);
        }
        // Every method other than GetManagedObjects on Root must carry one a{sv} argument, which
        // also makes arguments().at(0) below valid.
        if (message.signature() != QStringLiteral("a{sv}")) {
            return connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                         QStringLiteral("options expected")));
        }
        // The client must never make udisks2 ask the examinee for a password.
        const auto options = qdbus_cast<QVariantMap>(message.arguments().at(0));
        // prefix_ is set anew for each message and read by Unmount and RemoveDrive while the lock
        // is still held.
        prefix_ = options.value(QStringLiteral("auth.no_user_interaction")).toBool() ? "" : "prompting ";
        if (member == QStringLiteral("Unmount") && path.startsWith(BlockPrefix)) {
            const std::string name = path.mid(BlockPrefix.size()).toStdString();
            // Only a block that is both mounted and marked hangs goes unanswered; the call then
            // gets no reply at all.
            if (Hangs(name)) {
                calls_.push_back(prefix_ + "unanswered Unmount " + name);
                return true;  // handled, and never answered
            }
            return connection.send(Unmount(message, name));
        }
        // PowerOff and Eject share one path; they differ only in that PowerOff is refused where
        // canPowerOff is false.
        if ((member == QStringLiteral("PowerOff") || member == QStringLiteral("Eject")) &&
            path.startsWith(DrivePrefix)) {
            return connection.send(RemoveDrive(message, path.mid(DrivePrefix.size()).toStdString()));
        }
        // Reached only with a{sv} options, so an unknown member, or a method on the wrong kind of
        // path, ends here.
        return connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<std::string> drives() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (const FakeDrive& drive : drives_) {
            names.push_back(drive.name);
        }
        return names;
    }

  private:
    // Rebuilt on each call from the current lists, so removed drives and unmounted blocks show at
    // once; each block gets Block and Filesystem interfaces, each drive a Drive interface.
    ManagedObjects Objects() const {
        ManagedObjects objects;
        for (const FakeBlock& block : blocks_) {
            InterfaceMap interfaces;
            // A block without a drive points at "/", the path udisks2 uses for no object.
            const QString drive =
                block.drive.empty() ? QStringLiteral("/") : DrivePrefix + QString::fromStdString(block.drive);
            interfaces[QStringLiteral("org.freedesktop.UDisks2.Block")] = {
                {QStringLiteral("Device"), Terminated("/dev/" + block.name)},
                {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(drive))},
                {QStringLiteral("Size"), QVariant::fromValue(quint64{8} << 30)},
            };
            QList<QByteArray> mountPoints;
            // An unmounted block still has the Filesystem interface, with an empty MountPoints
            // list.
            if (block.mounted) {
                mountPoints.append(Terminated("/media/exam/" + block.name));
            }
            interfaces[QStringLiteral("org.freedesktop.UDisks2.Filesystem")] = {
                {QStringLiteral("MountPoints"), QVariant::fromValue(mountPoints)},
            };
            objects[QDBusObjectPath(BlockPrefix + QString::fromStdString(block.name))] = interfaces;
        }
        for (const FakeDrive& drive : drives_) {
            InterfaceMap interfaces;
            interfaces[QStringLiteral("org.freedesktop.UDisks2.Drive")] = {
                {QStringLiteral("CanPowerOff"), drive.canPowerOff},
                {QStringLiteral("Ejectable"), true},
                {QStringLiteral("Removable"), true},
            };
            objects[QDBusObjectPath(DrivePrefix + QString::fromStdString(drive.name))] = interfaces;
        }
        return objects;
    }

    bool Hangs(const std::string& name) const {
        return std::any_of(blocks_.begin(), blocks_.end(),
                           [&](const FakeBlock& b) { return b.name == name && b.mounted && b.hangs; });
    }

    // A missing or unmounted block gives NotMounted and is not logged; a busy one is logged and
    // fails; otherwise it is marked unmounted, so a second Unmount of it gives NotMounted.
    QDBusMessage Unmount(const QDBusMessage& message, const std::string& name) {
        const auto block =
            std::find_if(blocks_.begin(), blocks_.end(), [&](const FakeBlock& b) { return b.name == name; });
        if (block == blocks_.end() || !block->mounted) {
            return message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.NotMounted"),
                                            QStringLiteral("not mounted"));
        }
        if (block->busy) {
            calls_.push_back(prefix_ + "busy Unmount " + name);
            return message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                                            QStringLiteral("target is busy"));
        }
        block->mounted = false;
        calls_.push_back(prefix_ + "Unmount " + name);
        return message.createReply();
    }

    QDBusMessage RemoveDrive(const QDBusMessage& message, const std::string& name) {
        const std::string method = message.member().toStdString();
        const auto drive =
            std::find_if(drives_.begin(), drives_.end(), [&](const FakeDrive& d) { return d.name == name; });
        if (drive == drives_.end()) {
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                            QStringLiteral("no such drive"));
        }
        // refused blocks both methods; the attempt is logged before the error is returned.
        if (drive->refused || (method == "PowerOff" && !drive->canPowerOff)) {
            calls_.push_back(prefix_ + "refused " + method + " " + name);
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"),
                QStringLiteral("not authorized"));
        }
        calls_.push_back(prefix_ + method + " " + name);
        // The drive and every block naming it go, so the next GetManagedObjects lists neither;
        // blocks of other drives and drive-less blocks stay.
        drives_.erase(drive);
        std::erase_if(blocks_, [&](const FakeBlock& b) { return b.drive == name; });
        return message.createReply();
    }

    mutable std::mutex mutex_;
    std::vector<FakeBlock> blocks_;
    std::vector<FakeDrive> drives_;
    std::vector<std::string> calls_;
    std::string prefix_;
};

FakeUdisks2::FakeUdisks2(const std::string& busAddress, std::vector<FakeBlock> blocks,
                         std::vector<FakeDrive> drives)
    : object_(std::make_unique<FakeUdisks2Object>(std::move(blocks), std::move(drives))) {
    // The types are registered before the first GetManagedObjects reply is marshalled on the
    // service thread.
    qDBusRegisterMetaType<QList<QByteArray>>();
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
    // The thread runs before the object moves to it, so the blocking call below has an event loop
    // to run on.
    thread_.start();
    object_->moveToThread(&thread_);
    // A unique name per instance, so two fakes in one process get separate connections and the
    // destructor finds its own.
    connectionName_ = QStringLiteral("fake-udisks2-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_);
    // Without a connection running_ stays false and the thread idles until destruction.
    if (!bus.isConnected()) {
        return;
    }
    // Registered from the service's thread, which owns what the registration attaches to the object.
    bool registered = false;
    // BlockingQueuedConnection runs the lambda on the service thread and waits for it, so
    // registered and bus, captured by reference, are still in scope.
    QMetaObject::invokeMethod(
        object_.get(),
        [&] { registered = bus.registerVirtualObject(Root, object_.get(), QDBusConnection::SubPath); },
        Qt::BlockingQueuedConnection);
    // running_ needs both the object tree and the service name.
    running_ = registered && bus.registerService(QStringLiteral("org.freedesktop.UDisks2"));
}

// The tree is unregistered first so no message reaches the object during teardown; the thread
// stops last in this body, and object_ is destroyed afterwards as a member, before thread_.
FakeUdisks2::~FakeUdisks2() {
    {
        // The scope releases this connection handle before disconnectFromBus is called.
        QDBusConnection bus(connectionName_);
        bus.unregisterObject(Root, QDBusConnection::UnregisterTree);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    thread_.wait();
}

// Both return a copy taken under the object's mutex, from the caller's thread.
std::vector<std::string> FakeUdisks2::calls() const {
    return object_->calls();
}

std::vector<std::string> FakeUdisks2::drives() const {
    return object_->drives();
}

}  // namespace vantrel::test

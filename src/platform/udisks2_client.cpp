/*
 * Ejects drives through the udisks2 service over D-Bus, on the system bus or on a private
 * connection that the constructor opens and the destructor closes. EjectDrivesOf reads the
 * service's whole object tree once and keeps a few Block, Filesystem and Drive properties of each
 * object. It maps the given device nodes to their drives and unmounts every mounted file system on
 * those drives. Only when all the unmounts succeed does it power each drive off or eject it. Each
 * call blocks for at most CallTimeoutMs, and each failure becomes a false result.
 */
#include "platform/udisks2_client.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QUuid>
#include <QVariantMap>
#include <algorithm>
#include <set>

namespace vantrel::platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.UDisks2");
const QString BlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FilesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString DriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");

// How long one call to the service may take. The calls hold up the exam's windows; the service answers at
// once unless a device hangs, and an ejection that failed for want of an answer is tried again at the next
// device change.
constexpr int CallTimeoutMs = 3000;

// What the service reports about one object, limited to what ejection needs.
struct UdisksObject {
    QString path;
    QByteArray device;     // Block.Device without its terminating NUL
    QString drive;         // Block.Drive, "/" when none
    bool mounted = false;  // Filesystem.MountPoints not empty
    bool isDrive = false;
    bool canPowerOff = false;
};

// Strips every trailing NUL, so the property compares equal to a plain node name such as
// "/dev/sdb"; a value without one passes unchanged.
QByteArray WithoutTerminator(QByteArray bytes) {
    while (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    return bytes;
}

// Fills only what the object carries: without a Block interface, device and drive stay empty, so
// the object never matches a node or a drive; without Filesystem it counts as unmounted; without
// Drive it cannot be powered off.
UdisksObject ObjectFrom(const QString& path, const QMap<QString, QVariantMap>& interfaces) {
    UdisksObject object;
    object.path = path;
    if (const auto block = interfaces.find(BlockInterface); block != interfaces.end()) {
        object.device = WithoutTerminator(block->value(QStringLiteral("Device")).toByteArray());
        object.drive = qdbus_cast<QDBusObjectPath>(block->value(QStringLiteral("Drive"))).path();
    }
    if (const auto fs = interfaces.find(FilesystemInterface); fs != interfaces.end()) {
        const QVariant points = fs->value(QStringLiteral("MountPoints"));
        object.mounted = !qdbus_cast<QList<QByteArray>>(points).isEmpty();
    }
    if (const auto drive = interfaces.find(DriveInterface); drive != interfaces.end()) {
        object.isDrive = true;
        object.canPowerOff = drive->value(QStringLiteral("CanPowerOff")).toBool();
    }
    return object;
}

}  // namespace

Udisks2Client::Udisks2Client(std::string busAddress) {
    if (!busAddress.empty()) {
        // A fresh connection name per client keeps two clients on the same address from sharing a
        // connection or closing each other's.
        connectionName_ = QStringLiteral("vantrel-udisks2-") + QUuid::createUuid().toString(QUuid::Id128);
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_);
    }
}

Udisks2Client::~Udisks2Client() {
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

bool Udisks2Client::EjectDrivesOf(const std::vector<std::string>& blockNodes) {
    // When the private connection could not be opened, isConnected below is false and the call
    // fails without sending anything.
    QDBusConnection bus =
        connectionName_.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(connectionName_);
    if (!bus.isConnected()) {
        return false;
    }
    const auto call = [&bus](const QString& path, const QString& interface, const QString& method,
                             const QList<QVariant>& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, CallTimeoutMs);
    };

    const QDBusMessage reply =
        call(QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
             QStringLiteral("GetManagedObjects"), {});
    // The signature check makes sure the reply has the nested map layout before qdbus_cast unpacks
    // it into that type.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.signature() != QStringLiteral("a{oa{sa{sv}}}")) {
        return false;
    }
    std::vector<UdisksObject> objects;
    const auto managed =
        qdbus_cast<QMap<QDBusObjectPath, QMap<QString, QVariantMap>>>(reply.arguments().at(0));
    for (auto it = managed.begin(); it != managed.end(); ++it) {
        objects.push_back(ObjectFrom(it.key().path(), it.value()));
    }

    // A set keeps each drive once: "/dev/sdb" and "/dev/sdb1" name the same drive, which is then
    // unmounted and powered off a single time.
    std::set<QString> drives;
    for (const UdisksObject& object : objects) {
        const bool wanted = std::any_of(blockNodes.begin(), blockNodes.end(), [&](const std::string& node) {
            return !object.device.isEmpty() && object.device == QByteArray::fromStdString(node);
        });
        // A Drive of "/" means the block device belongs to no drive, so such a node is left out.
        if (wanted && !object.drive.isEmpty() && object.drive != QStringLiteral("/")) {
            drives.insert(object.drive);
        }
    }
    if (drives.empty()) {
        return false;
    }

    // Never a password prompt in front of the examinee: without the right, the call fails.
    const QVariant options =
        QVariant::fromValue(QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}});
    // Every unmount comes before any power-off, so one busy file system stops the whole ejection
    // with each drive still running. The scan covers every object on the drive, including
    // partitions not named in blockNodes.
    for (const QString& drive : drives) {
        for (const UdisksObject& object : objects) {
            if (object.drive == drive && object.mounted &&
                call(object.path, FilesystemInterface, QStringLiteral("Unmount"), {options}).type() !=
                    QDBusMessage::ReplyMessage) {
                return false;
            }
        }
    }
    bool allGone = true;
    for (const QString& drive : drives) {
        const auto found = std::find_if(objects.begin(), objects.end(),
                                        [&](const UdisksObject& o) { return o.path == drive; });
        // PowerOff is tried only on an object that has the Drive interface and says it can be
        // powered off; when PowerOff is not offered or fails, Eject is tried instead.
        const bool powerOff = found != objects.end() && found->isDrive && found->canPowerOff;
        bool gone = powerOff && call(drive, DriveInterface, QStringLiteral("PowerOff"), {options}).type() ==
                                    QDBusMessage::ReplyMessage;
        if (!gone) {
            gone = call(drive, DriveInterface, QStringLiteral("Eject"), {options}).type() ==
                   QDBusMessage::ReplyMessage;
        }
        // gone is computed before the &&, so every drive is tried even after one has failed; the
        // result is true only when all of them went.
        allGone = allGone && gone;
    }
    return allGone;
}

}  // namespace vantrel::platform

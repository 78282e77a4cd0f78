/*
 * Runs a real mosquitto for room tests. The constructor writes a room plan, with a loopback port
 * the kernel picked, into a temporary folder. It then starts the broker on that folder's
 * mosquitto.conf and waits until the port accepts connections. Restart reuses the same plan and
 * port. Seat and Settings read the per-account settings files kept in the folder, and the
 * destructor stops the process.
 */
#include "room_broker.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "services/ini_file.h"
#include "support/other_user.h"
#include "support/wait_for.h"

namespace vantrel::test {

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads which one it
// chose. Closing the socket releases the port, so the broker can bind it afterwards.
int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

// folder_ is built from dir_.path() in the initializer list. This works only because dir_ is
// declared before folder_ and so is constructed first.
RoomBroker::RoomBroker(const std::string& workstations, bool plain, const std::string& invigilators)
    : folder_(dir_.path() / "room") {
    plan_.room = "R101";
    plan_.workstations = room::ParseNames(workstations, "ws");
    plan_.invigilators = room::ParseNames(invigilators, "inv");
    plan_.listenAddress = "127.0.0.1";
    plan_.port = FreeLoopbackPort();
    plan_.plain = plain;
    plan_.caPathOnClients = (folder_ / "ca.crt").string();
    // Every plan field, the port included, is set before WriteRoom receives the plan.
    room::WriteRoom(plan_, folder_);
    if (::geteuid() == 0) {
        // A broker started by root turns into the account "mosquitto", which cannot read a test's folder.
        std::ofstream(folder_ / "mosquitto.conf", std::ios::app) << "user root\n";
    }
    // With the channels merged, Log() returns the broker's stdout and stderr as one stream.
    broker_.setProcessChannelMode(QProcess::MergedChannels);
    started_ = StartBroker();
}

bool RoomBroker::Restart() {
    // kill() gives the broker no chance to shut down, like a crash. The wait lets the old process
    // end before a new one is started on the same port.
    broker_.kill();
    broker_.waitForFinished(5000);
    started_ = StartBroker();
    return started_;
}

bool RoomBroker::StartBroker() {
    broker_.start("mosquitto", {"-c", QString::fromStdString((folder_ / "mosquitto.conf").string())});
    // waitForStarted only confirms the launch. The probe then retries a TCP connect to the plan's
    // port for up to 10 seconds, so true means the broker accepts clients. If the launch failed,
    // the && skips the probing.
    return broker_.waitForStarted(5000) &&
           WaitFor(
               [this] {
                   const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
                   sockaddr_in address{};
                   address.sin_family = AF_INET;
                   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                   address.sin_port = htons(static_cast<std::uint16_t>(plan_.port));
                   const bool up =
                       ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                   ::close(probe);
                   return up;
               },
               10000);
}

RoomBroker::~RoomBroker() {
    broker_.terminate();
    broker_.waitForFinished(5000);
}

std::string RoomBroker::Log() {
    // readAll consumes what is buffered, so each call returns only the output produced since the
    // previous call.
    return broker_.readAll().toStdString();
}

std::filesystem::path RoomBroker::SettingsOf(const std::string& account) const {
    // Any account not listed as a workstation, an unknown name included, maps into the
    // invigilators folder.
    const bool workstation =
        std::find(plan_.workstations.begin(), plan_.workstations.end(), account) != plan_.workstations.end();
    return folder_ / (workstation ? "workstations" : "invigilators") / (account + ".conf");
}

void RoomBroker::Seat(CompanionServiceProcess& companion, const std::string& workstation) const {
    const std::filesystem::path settings = companion.share.path() / "companion.conf";
    const std::filesystem::path ca = companion.share.path() / "room-ca.crt";
    // The CA is copied into the companion's share first, so the room.ca entry written below can
    // point at that copy rather than at the test folder.
    std::filesystem::copy_file(folder_ / "ca.crt", ca, std::filesystem::copy_options::overwrite_existing);
    IniFile ini = IniFile::Load(SettingsOf(workstation));
    ini.WriteString("room", "ca", ca.string());
    ini.Save(settings);
    // Both files are handed to CompanionUid, and chown's result is ignored. The chmod below opens
    // the share folder so that account can reach them.
    for (const auto& file : {settings, ca}) {
        [[maybe_unused]] const int owned = ::chown(file.c_str(), CompanionUid, CompanionUid);
    }
    ::chmod(companion.share.path().c_str(), 0755);
    companion.extraArguments = {"--room", QString::fromStdString(settings.string())};
}

room::BrokerSettings RoomBroker::Settings(const std::string& account) const {
    return room::ReadBrokerSettings(SettingsOf(account));
}

}  // namespace vantrel::test

#pragma once

#include <QProcess>
#include <filesystem>
#include <string>

#include "broker_settings.h"
#include "room_setup.h"
#include "support/companion_service_process.h"
#include "support/temp_dir.h"

namespace vantrel::test {

// A room set up by vantrel-room-admin's code in a temporary folder, and a real mosquitto serving it on a
// free loopback port; stopped when this goes.
class RoomBroker {
  public:
    // workstations: "3" for ws01...ws03, or names.
    explicit RoomBroker(const std::string& workstations, bool plain = false,
                        const std::string& invigilators = "invigilator");
    ~RoomBroker();
    RoomBroker(const RoomBroker&) = delete;
    RoomBroker& operator=(const RoomBroker&) = delete;

    // False (with the broker's words in Log()) when it did not come up.
    bool Started() const { return started_; }
    std::string Log();
    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path WorkstationFolder() const { return folder_ / "workstations"; }
    std::filesystem::path SettingsOf(const std::string& account) const;
    room::BrokerSettings Settings(const std::string& account) const;
    int Port() const { return plan_.port; }
    qint64 BrokerPid() const { return broker_.processId(); }
    // Stops the broker (killed: as a crashed or rebooted broker machine) and starts it again on the same
    // port; retained messages are gone, as after a broker's restart without persistence.
    bool Restart();
    // Makes the companion service the workstation of that account: its room settings and the room's CA where
    // the companion's account reads them, named by "--room".
    void Seat(CompanionServiceProcess& companion, const std::string& workstation) const;

  private:
    bool StartBroker();

    TempDir dir_;
    std::filesystem::path folder_;
    room::RoomPlan plan_;
    QProcess broker_;
    bool started_ = false;
};

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreeLoopbackPort();

}  // namespace vantrel::test

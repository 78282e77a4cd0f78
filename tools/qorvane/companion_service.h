#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command_policy.h"
#include "link_server.h"
#include "live_copy_store.h"

namespace vantrel::qorvane {

struct ServiceSettings {
    std::filesystem::path collectionFolder;
    // Where the sockets are: "link.sock" for the exam client, "control.sock" for invigilators.
    std::filesystem::path socketDir;
    int pollSeconds = 5;
    CommandPolicy policy;
    // The group whose members may connect to the link socket (the exam group); none: everybody may.
    std::optional<gid_t> examGroup;
};

// The companion service: the exam client of the workstation connects to its link socket; the service tells
// it whether the room's collection folder is reachable (online), takes the answer packages it hands over as
// open files into that folder when it asks for a network submission, and passes on the commands that
// root, the companion's account and invigilators give on the control socket. Every message, command,
// refusal and delivery is printed on standard output, one line each (the journal of the service).
class CompanionService : public QObject {
    Q_OBJECT
  public:
    explicit CompanionService(ServiceSettings settings);

    // Listens on both sockets (raises PlatformError) and starts watching the collection folder.
    void Start();
    // Tells connected exam clients that the companion is going away.
    void Stop();

    // Sees every message of the exam clients' links, theirs and the companion's own to them, with the
    // text a client's message carries where the service took it (a login's ticket and name, once the
    // connection may hold that ticket).
    using Observer = std::function<void(const platform::WindowMessage&, const std::string& text)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    // Gives the exam clients a command (the room's); false when none is connected or none took it.
    bool PassToClient(std::uint64_t wParam, std::int64_t lParam);

    // When the live copy of ticket's answers was last proven in the collection folder; nothing when it
    // holds none. LiveCopyStored tells of each new one as it is proven.
    std::optional<std::chrono::system_clock::time_point> LastLiveCopy(const std::string& ticket) const;

    // How ticket's live copies fare on this workstation since the service started. The room shows
    // "copy late" for a ticket whose last attempt failed or whose last good copy is old.
    LiveCopyHealth LiveCopyHealthOf(const std::string& ticket) const;

  signals:
    void LiveCopyStored(const QString& ticket, std::chrono::system_clock::time_point when);

  private:
    struct Offer {
        std::string name;
        platform::UniqueFd file;
    };
    struct Client {
        bool present = false;
        std::optional<bool> reportedOnline;
        std::vector<Offer> offers;
        // An invigilator's command waiting for this client's reply: the reply's code and the request.
        std::optional<std::int64_t> awaitedReply;
        LinkServer::ConnectionId awaitingRequest = 0;
        // The ticket this exam client logged in with (or first handed a live copy for); empty before.
        std::string ticket;
    };

    void OnClientFrame(LinkServer::ConnectionId id, const platform::LinkFrame& frame,
                       platform::UniqueFd passed);
    void OnRequest(LinkServer::ConnectionId id, const platform::LinkFrame& frame);
    void Answer(LinkServer::ConnectionId request, bool accepted, const std::string& text);
    // The invigilators' requests for the room's live copies, to restore one on this workstation.
    void ListLiveCopiesTo(LinkServer::ConnectionId request, bool releasedOnly);
    // Whether the request is one for a live copy an invigilator released (and that has not expired).
    bool Released(const platform::LinkFrame& request);
    void HandLiveCopyTo(LinkServer::ConnectionId request, const std::string& ticket);
    void ReportState(bool force);
    void DeliverForNetworkSubmission(LinkServer::ConnectionId id);
    void StoreLiveCopy(LinkServer::ConnectionId id, const std::string& ticket, int snapshotFd);
    // An environment package of the files of the ticket the connection is bound to.
    void StoreLivePackage(LinkServer::ConnectionId id, const std::string& name, int packageFd);
    // Binds the connection to ticket; why it may not be bound, empty when it is.
    std::string Claim(LinkServer::ConnectionId id, const std::string& ticket);
    void NoteLiveCopy(const std::string& ticket, bool proven);
    bool Post(LinkServer::ConnectionId id, std::uint64_t wParam, std::int64_t lParam);

    ServiceSettings settings_;
    std::unique_ptr<LinkServer> link_;
    std::unique_ptr<LinkServer> control_;
    std::map<LinkServer::ConnectionId, Client> clients_;
    // The examinee this workstation's live copies are taken for: the first ticket an exam client claimed.
    // It stays when that client ends or dies, so that no other process of the exam group can take the
    // workstation over by ending the client; a network hand-in of that examinee frees it.
    std::optional<std::string> workstationTicket_;
    std::map<std::string, LiveCopyHealth> liveHealth_;
    // Live copies an invigilator let this workstation restore without an invigilator's account, until when.
    std::map<std::string, std::chrono::steady_clock::time_point> releases_;
    QTimer poll_;
    Observer observer_;
};

}  // namespace vantrel::qorvane

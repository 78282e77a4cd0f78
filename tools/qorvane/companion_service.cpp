/*
 * Runs two socket servers. On the link socket each exam client connection gets a Client record
 * from connect to disconnect; on the control socket each request gets one answer and is then
 * closed. Client frames drive presence, package offers, delivery into the collection folder, and
 * live copies, which bind a connection and the workstation to one ticket through Claim. Control
 * requests are sorted by the peer's credentials first. A command that expects a reply parks its
 * request on a client until the reply or a timeout answers it.
 */
#include "companion_service.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "live_copy_store.h"
#include "package_delivery.h"
#include "platform/companion_endpoint.h"
#include "submit/client_link.h"

namespace vantrel::qorvane {

namespace fs = std::filesystem;

namespace {

// How long an invigilator's command waits for the exam client's reply, and a control connection for its
// request.
constexpr int kReplyWaitMs = 3000;
constexpr int kRequestWaitMs = 5000;
// The most packages one exam client hands over for one submission.
constexpr std::size_t kMostOffers = 256;

// These are codes carried in lParam on the link; MeaningOf gives the printed text for those it
// knows.
constexpr std::int64_t kPresent = 0;
constexpr std::int64_t kEnding = 1;
constexpr std::int64_t kLoggedIn = 2;
constexpr std::int64_t kSubmitOverNetwork = 4;
constexpr std::int64_t kOfferPackage = 5;
constexpr std::int64_t kLiveAnswers = 28;
constexpr std::int64_t kLiveCopyStored = 29;
constexpr std::int64_t kLiveCopyFailed = 30;
constexpr std::int64_t kLiveFiles = 31;
constexpr std::int64_t kLiveFilesStored = 32;
constexpr std::int64_t kLiveFilesFailed = 33;

// Flushing after each line lets the journal see it at once, even when standard output is a pipe
// and so fully buffered.
void Log(const std::string& line) {
    std::printf("qorvane: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string Who(const platform::PeerCredentials& peer) {
    return platform::DescribeUser(peer.uid) + ", process " + std::to_string(peer.pid);
}

// The reply the exam client gives to a command, when it gives one.
std::optional<std::int64_t> ReplyCodeOf(std::int64_t command) {
    // Only extend, typing and time expect a reply, coded one above the command: 12 gets 13, 14
    // gets 15, 16 gets 17.
    if (command == 12 || command == 14 || command == 16) {
        return command + 1;
    }
    return std::nullopt;
}

}  // namespace

CompanionService::CompanionService(ServiceSettings settings) : settings_(std::move(settings)) {
    // pollSeconds is in seconds and QTimer in milliseconds, so the default 5 gives a 5000 ms
    // interval; each tick reports only changes.
    poll_.setInterval(settings_.pollSeconds * 1000);
    connect(&poll_, &QTimer::timeout, this, [this] { ReportState(false); });
}

void CompanionService::Start() {
    // With an exam group, the link socket is open to owner and group only; without one, anybody
    // may connect.
    const mode_t linkMode = settings_.examGroup ? 0660 : 0666;
    link_ = std::make_unique<LinkServer>(settings_.socketDir / platform::CompanionLinkSocket, linkMode,
                                         settings_.examGroup);
    // Indexing clients_ on connect creates an empty Client record; disconnect erases it along with
    // any pending offers.
    link_->SetHandlers([this](LinkServer::ConnectionId id) { clients_[id]; },
                       [this](LinkServer::ConnectionId id, const platform::LinkFrame& frame,
                              platform::UniqueFd passed) { OnClientFrame(id, frame, std::move(passed)); },
                       [this](LinkServer::ConnectionId id) { clients_.erase(id); });
    // Everybody may connect to the control socket, so that whoever is refused hears why.
    control_ = std::make_unique<LinkServer>(settings_.socketDir / platform::CompanionControlSocket, 0666,
                                            std::nullopt);
    control_->SetHandlers(
        [this](LinkServer::ConnectionId id) {
            // Every control connection is closed after five seconds whatever happens; a later
            // Answer then finds no peer and sends nothing.
            QTimer::singleShot(kRequestWaitMs, this, [this, id] { control_->Close(id); });
        },
        [this](LinkServer::ConnectionId id, const platform::LinkFrame& frame, platform::UniqueFd) {
            OnRequest(id, frame);
        },
        {});
    Log("serving; collection folder " + settings_.collectionFolder.string() + "; sockets in " +
        settings_.socketDir.string());
    poll_.start();
}

void CompanionService::Stop() {
    poll_.stop();
    for (const auto& [id, client] : clients_) {
        Post(id, 0, 23);
    }
}

bool CompanionService::Post(LinkServer::ConnectionId id, std::uint64_t wParam, std::int64_t lParam) {
    // A failed send is logged and returns false; the observer only sees messages that went out.
    if (!link_->Send(id, {{platform::ClientMessage, wParam, lParam}, {}})) {
        Log("the exam client did not take message " + std::to_string(lParam));
        return false;
    }
    if (observer_) {
        observer_({platform::ClientMessage, wParam, lParam}, {});
    }
    return true;
}

bool CompanionService::PassToClient(std::uint64_t wParam, std::int64_t lParam) {
    bool passed = false;
    for (const auto& [id, client] : clients_) {
        if (client.present) {
            // Post comes first in the expression so it still runs for every present client after
            // one has already taken the message.
            passed = Post(id, wParam, lParam) || passed;
        }
    }
    return passed;
}

void CompanionService::ReportState(bool force) {
    const bool online = CollectionFolderReachable(settings_.collectionFolder);
    for (auto& [id, client] : clients_) {
        // A client is told only when the state differs from what it last heard, or when forced; an
        // unset reportedOnline always differs.
        if (client.present && (force || client.reportedOnline != online)) {
            Post(id, 0, online ? 18 : 19);
            client.reportedOnline = online;
            Log(std::string("reported ") + (online ? "online" : "offline"));
        }
    }
}

void CompanionService::OnClientFrame(LinkServer::ConnectionId id, const platform::LinkFrame& frame,
                                     platform::UniqueFd passed) {
    const platform::WindowMessage& message = frame.message;
    // This creates the record if the connection is not yet known, so the reference is valid for
    // the whole frame.
    Client& client = clients_[id];
    if (message.msg != platform::ClientMessage) {
        return;
    }
    Log("received " + std::to_string(message.lParam) + " " + std::to_string(message.wParam) + " (" +
        MeaningOf(message.lParam) + ")" + (frame.text.empty() ? "" : ": " + frame.text));
    std::string observedText;
    // The login text reaches the observer only when this connection may hold its ticket; a refused
    // login is still handled below, with empty text.
    if (message.lParam == kLoggedIn && !frame.text.empty()) {
        const submit::link::LoginText login = submit::link::ReadLoginText(frame.text);
        if (const std::string refusal = Claim(id, login.ticket); !refusal.empty()) {
            Log("refused the login of " + login.ticket + " for live copies: " + refusal);
        } else {
            observedText = frame.text;
        }
    }
    if (observer_) {
        observer_(message, observedText);
    }
    // A pending invigilator request is answered by the first matching reply; Answer does nothing
    // if that request has already timed out and been closed.
    if (client.awaitedReply == message.lParam) {
        Answer(client.awaitingRequest, true,
               std::string(MeaningOf(message.lParam)) + ": " +
                   std::to_string(static_cast<std::int64_t>(message.wParam)));
        client.awaitedReply.reset();
    }
    switch (message.lParam) {
        case kPresent:
            client.present = true;
            // Forgetting what was reported makes the ReportState call below tell this client the
            // state at once.
            client.reportedOnline.reset();
            ReportState(false);
            break;
        case kEnding:
            client.present = false;
            break;
        case kOfferPackage:
            // The passed file stays open in the offer until delivery; an offer without a file, or
            // a 257th offer, is dropped.
            if (passed && client.offers.size() < kMostOffers) {
                client.offers.push_back({frame.text, std::move(passed)});
            } else {
                Log("refused a package handed over without a file or beyond the most one submission takes");
            }
            break;
        case kSubmitOverNetwork:
            DeliverForNetworkSubmission(id);
            break;
        case kLiveAnswers:
            StoreLiveCopy(id, frame.text, passed.get());
            break;
        case kLiveFiles:
            StoreLivePackage(id, frame.text, passed.get());
            break;
        default:
            break;
    }
}

void CompanionService::DeliverForNetworkSubmission(LinkServer::ConnectionId id) {
    Client& client = clients_[id];
    // The offers are moved out and the vector cleared, since a moved-from vector is not guaranteed
    // empty. Each submission takes only the packages offered since the previous one.
    std::vector<Offer> offers = std::move(client.offers);
    client.offers.clear();
    bool succeeded = !offers.empty();
    if (offers.empty()) {
        Log("network submission failed: no answer package was handed over");
    }
    // A failed package does not stop the others from being delivered, but it makes the whole
    // submission report failure.
    for (const Offer& offer : offers) {
        try {
            const Delivery delivery =
                DeliverPackage(offer.file.get(), offer.name, settings_.collectionFolder);
            Log((delivery == Delivery::Delivered ? "delivered " : "already delivered ") +
                (settings_.collectionFolder / offer.name).string());
        } catch (const std::exception& error) {
            Log(std::string("network submission failed: ") + error.what());
            succeeded = false;
        }
    }
    // The optional is compared with the client's ticket, so the workstation is freed only when it
    // holds this client's own ticket.
    if (succeeded && workstationTicket_ == client.ticket) {
        workstationTicket_.reset();  // the examinee has handed in: the next one may log in here
    }
    Post(id, 0, succeeded ? 20 : 21);
}

std::string CompanionService::Claim(LinkServer::ConnectionId id, const std::string& ticket) {
    if (!IsLiveTicket(ticket)) {
        return "\"" + ticket + "\" is not a ticket number";
    }
    Client& client = clients_[id];
    // A connection keeps its first ticket: the same ticket again is accepted, and any other is
    // refused.
    if (!client.ticket.empty()) {
        return client.ticket == ticket ? "" : "this exam client logged in as " + client.ticket;
    }
    // Any other connection holding a ticket blocks this one, even for the same ticket, so at most
    // one connection holds a ticket at a time.
    for (const auto& [otherId, other] : clients_) {
        if (otherId != id && !other.ticket.empty()) {
            return "another exam client of this workstation holds " + other.ticket;
        }
    }
    // The workstation ticket outlives its connection, so a new client may only claim the ticket
    // already recorded here.
    if (workstationTicket_ && *workstationTicket_ != ticket) {
        return "the examinee of this workstation is " + *workstationTicket_;
    }
    client.ticket = ticket;
    workstationTicket_ = ticket;
    return {};
}

void CompanionService::NoteLiveCopy(const std::string& ticket, bool proven) {
    LiveCopyHealth& health = liveHealth_[ticket];
    // A failure leaves lastGood at the previous success, so the age of the last good copy is still
    // known.
    health.lastFailed = !proven;
    if (proven) {
        health.lastGood = std::chrono::system_clock::now();
    }
}

LiveCopyHealth CompanionService::LiveCopyHealthOf(const std::string& ticket) const {
    const auto found = liveHealth_.find(ticket);
    // An unknown ticket gives a default-constructed health.
    return found != liveHealth_.end() ? found->second : LiveCopyHealth{};
}

void CompanionService::StoreLiveCopy(LinkServer::ConnectionId id, const std::string& ticket, int snapshotFd) {
    // A negative descriptor means the frame carried no file.
    if (snapshotFd < 0) {
        Log("refused a live copy handed over without a file");
        Post(id, 0, kLiveCopyFailed);
        return;
    }
    // The ticket comes from the frame text, so a first live copy can bind a connection that never
    // logged in.
    if (const std::string refusal = Claim(id, ticket); !refusal.empty()) {
        Log("refused the live copy of " + ticket + ": " + refusal);
        Post(id, 0, kLiveCopyFailed);
        return;
    }
    try {
        const auto when = StoreLiveAnswers(snapshotFd, ticket, settings_.collectionFolder);
        Log("live copy of " + ticket + " proven in " +
            LiveCopyFolder(settings_.collectionFolder, ticket).string());
        NoteLiveCopy(ticket, true);
        Post(id, 0, kLiveCopyStored);
        // The signal carries the time StoreLiveAnswers returned for the copy it stored.
        emit LiveCopyStored(QString::fromStdString(ticket), when);
    } catch (const std::exception& error) {
        Log(std::string("live copy failed: ") + error.what());
        NoteLiveCopy(ticket, false);
        Post(id, 0, kLiveCopyFailed);
    }
}

void CompanionService::StoreLivePackage(LinkServer::ConnectionId id, const std::string& name, int packageFd) {
    // Unlike answers, files are stored only for a ticket already bound by a login or by a live
    // copy of the answers.
    const std::string ticket = clients_[id].ticket;
    if (packageFd < 0 || ticket.empty()) {
        Log("refused a package of files handed over without a file or before a login");
        Post(id, 0, kLiveFilesFailed);
        return;
    }
    try {
        StoreLiveFiles(packageFd, ticket, name, settings_.collectionFolder);
        Log("live copy of the files of " + ticket + " proven in " +
            (LiveCopyFolder(settings_.collectionFolder, ticket) / name).string());
        NoteLiveCopy(ticket, true);
        Post(id, 0, kLiveFilesStored);
    } catch (const std::exception& error) {
        Log(std::string("live copy of the files failed: ") + error.what());
        NoteLiveCopy(ticket, false);
        Post(id, 0, kLiveFilesFailed);
    }
}

std::optional<std::chrono::system_clock::time_point> CompanionService::LastLiveCopy(
    const std::string& ticket) const {
    // The name is qualified so it calls the live copy store's namespace function, not this member
    // again.
    return qorvane::LastLiveCopy(settings_.collectionFolder, ticket);
}

void CompanionService::OnRequest(LinkServer::ConnectionId id, const platform::LinkFrame& frame) {
    const platform::PeerCredentials* peer = control_->Peer(id);
    // Missing credentials mean the connection is already gone.
    if (peer == nullptr) {
        return;
    }
    const platform::WindowMessage& command = frame.message;
    const bool invigilator = settings_.policy.Allows(*peer);
    // A non-invigilator gets through only with a request covered by a current release. Fetching
    // erases the release, so one release allows one restore, while listing leaves it in place.
    if (!invigilator && command.msg == platform::ClientMessage && Released(frame)) {
        if (command.lParam == platform::ListLiveCopiesRequest) {
            Log("list of released live copies asked by " + Who(*peer));
            ListLiveCopiesTo(id, true);
        } else {
            Log("released live copy of " + frame.text + " asked by " + Who(*peer) + " for a restore");
            releases_.erase(frame.text);
            HandLiveCopyTo(id, frame.text);
        }
        return;
    }
    if (!invigilator) {
        Log("refused \"" + Describe(command) + "\" from " + Who(*peer) + ": not an invigilator");
        const bool forLiveCopy = command.lParam == platform::ListLiveCopiesRequest ||
                                 command.lParam == platform::FetchLiveCopyRequest;
        // For live copy requests the refusal points to the release route; for everything else it
        // names the invigilator group.
        Answer(id, false,
               forLiveCopy
                   ? "only invigilators may restore a live copy; an invigilator lets this workstation "
                     "restore one with \"qorvane send restore TICKET\""
                   : "only invigilators may give the exam client commands (members of vantrel-invigilator)");
        return;
    }
    if (command.msg == platform::ClientMessage && command.lParam == platform::ListLiveCopiesRequest) {
        Log("list of live copies asked by " + Who(*peer));
        ListLiveCopiesTo(id, false);
        return;
    }
    if (command.msg == platform::ClientMessage && command.lParam == platform::ReleaseLiveCopyRequest) {
        if (!IsLiveTicket(frame.text)) {
            Answer(id, false, "\"" + frame.text + "\" is not a ticket number");
            return;
        }
        // Releasing the same ticket again restarts its deadline rather than adding a second one.
        releases_[frame.text] =
            std::chrono::steady_clock::now() + std::chrono::minutes(platform::RestoreReleaseMinutes);
        Log("restore of the live copy of " + frame.text + " released by " + Who(*peer));
        Answer(id, true,
               "the console of this workstation may restore the live copy of " + frame.text + " within " +
                   std::to_string(platform::RestoreReleaseMinutes) + " minutes");
        return;
    }
    if (command.msg == platform::ClientMessage && command.lParam == platform::FetchLiveCopyRequest) {
        Log("live copy of " + frame.text + " asked by " + Who(*peer) + " for a restore");
        HandLiveCopyTo(id, frame.text);
        return;
    }
    // Everything left is meant for the exam client and must pass RefusalOf; a message that is not
    // a client message is refused there.
    if (const std::string refusal = RefusalOf(command); !refusal.empty()) {
        Log("refused \"" + Describe(command) + "\" from " + Who(*peer) + ": " + refusal);
        Answer(id, false, refusal);
        return;
    }
    std::size_t sent = 0;
    for (auto& [clientId, client] : clients_) {
        if (client.present && link_->Send(clientId, {command, {}})) {
            ++sent;
            // A client already awaiting a reply keeps its earlier request, so a later requester is
            // answered by the timeout unless another client takes its reply.
            if (const auto reply = ReplyCodeOf(command.lParam); reply && !client.awaitedReply) {
                client.awaitedReply = reply;
                client.awaitingRequest = id;
            }
        }
    }
    Log("\"" + Describe(command) + "\" from " + Who(*peer) + ": passed on to " + std::to_string(sent) +
        " exam client(s)");
    // Without a reply to wait for, the request is answered at once. Otherwise the timer gives a
    // default answer, which is dropped if a reply has already answered and closed the request.
    if (sent == 0) {
        Answer(id, false, "no exam client is connected to the companion");
    } else if (!ReplyCodeOf(command.lParam)) {
        Answer(id, true, "sent to the exam client");
    } else {
        QTimer::singleShot(kReplyWaitMs, this,
                           [this, id] { Answer(id, true, "sent; the exam client has not answered"); });
    }
}

bool CompanionService::Released(const platform::LinkFrame& request) {
    const auto now = std::chrono::steady_clock::now();
    // Expired releases are pruned before every check, so a past deadline never lets a request
    // through.
    std::erase_if(releases_, [now](const auto& release) { return release.second < now; });
    if (request.message.lParam == platform::ListLiveCopiesRequest) {
        // A list request passes while any release is current, though ListLiveCopiesTo then shows
        // only the released tickets.
        return !releases_.empty();
    }
    return request.message.lParam == platform::FetchLiveCopyRequest && releases_.contains(request.text);
}

void CompanionService::ListLiveCopiesTo(LinkServer::ConnectionId request, bool releasedOnly) {
    std::vector<LiveCopyEntry> copies = ListLiveCopies(settings_.collectionFolder);
    if (releasedOnly) {
        std::erase_if(copies, [this](const LiveCopyEntry& copy) { return !releases_.contains(copy.ticket); });
    }
    for (const LiveCopyEntry& copy : copies) {
        // A time before the epoch would wrap when cast to unsigned, so the seconds are clamped at
        // 0.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(copy.time.time_since_epoch()).count();
        control_->Send(request, {{platform::ClientMessage,
                                  static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)),
                                  platform::LiveCopyItem},
                                 copy.ticket});
    }
    Answer(request, true, std::to_string(copies.size()) + " live copies");
}

void CompanionService::HandLiveCopyTo(LinkServer::ConnectionId request, const std::string& ticket) {
    const LiveCopyFiles files = FilesOfLiveCopy(settings_.collectionFolder, ticket);
    // Either file alone is enough; an empty path marks the one that is missing.
    if (files.answers.empty() && files.package.empty()) {
        Answer(request, false, "the collection folder holds no live copy of " + ticket);
        return;
    }
    const std::pair<fs::path, std::chrono::system_clock::time_point> items[] = {
        {files.package, files.packageTime}, {files.answers, files.answersTime}};
    for (const auto& [path, time] : items) {
        if (path.empty()) {
            continue;
        }
        // O_NOFOLLOW makes open fail on a symbolic link instead of handing over its target, and
        // O_CLOEXEC keeps the descriptor out of child processes.
        const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        // The time goes out as nanoseconds clamped at 0. A failure stops the hand-over with a
        // refusal, but the package may already have been sent by then.
        if (!file || !control_->Send(request,
                                     {{platform::ClientMessage,
                                       static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 0)),
                                       platform::LiveCopyItem},
                                      path.filename().string()},
                                     file.get())) {
            Answer(request, false, "cannot hand over " + path.string());
            return;
        }
    }
    // The workstation now continues that examinee's exam: its client's live copies are taken for it.
    workstationTicket_ = ticket;
    Answer(request, true, "live copy of " + ticket + " handed over");
}

void CompanionService::Answer(LinkServer::ConnectionId request, bool accepted, const std::string& text) {
    if (control_->Peer(request) == nullptr) {
        return;  // answered already, or gone
    }
    // wParam 0 means accepted and 1 refused; the connection is closed right after, so each request
    // gets exactly one answer.
    control_->Send(request, {{platform::ClientMessage, accepted ? 0u : 1u, 0}, text});
    control_->Close(request);
}

}  // namespace vantrel::qorvane

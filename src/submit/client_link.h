#pragma once

#include <cstdint>
#include <string>

#include "platform/window_message.h"
#include "session/app_context.h"

namespace vantrel::submit {

// The window class of the companion network client.
inline constexpr const char* CompanionWindowClass = "Tqorvane";

// Command codes (lParam of the client message) in both directions.
namespace link {
// The client to the companion.
inline constexpr std::int64_t Present = 0;
inline constexpr std::int64_t Ending = 1;
// On the companion service's link it carries the examinee's ticket and name (LoginTextOf): the
// connection's live copies are taken for that ticket only, and the room sees who sits there.
inline constexpr std::int64_t LoggedIn = 2;
inline constexpr std::int64_t SubmitOverNetwork = 4;
// Before SubmitOverNetwork on the companion service's link: one answer package, handed over as an open file
// with its name.
inline constexpr std::int64_t OfferPackage = 5;
inline constexpr std::int64_t ExamTimeChanged = 13;
inline constexpr std::int64_t TypingTimeChanged = 15;
inline constexpr std::int64_t RemainingTime = 17;
inline constexpr std::int64_t TransferExport = 25;
inline constexpr std::int64_t StorageState = 27;
// On the companion service's link: a snapshot of the answer database, handed over as an open file with the
// examinee's ticket, for the room's live copy.
inline constexpr std::int64_t LiveAnswers = 28;
// The answer window counted the examinee's answers (it opened, or an answer was stored): wParam is
// AnswersCountWord.
inline constexpr std::int64_t AnswersCounted = 29;
// Bits 0-31 the number answered, bits 32-62 the number to answer, bit 63 set when an answer was stored since
// the last count.
constexpr std::uint64_t AnswersCountWord(std::uint32_t answered, std::uint32_t total, bool stored) {
    return answered | (static_cast<std::uint64_t>(total & 0x7fffffffu) << 32) | (stored ? 1ull << 63 : 0);
}
// On the companion service's link: an environment package of the examinee's files, handed over as an open
// file with its name, for the room's live copy.
inline constexpr std::int64_t LiveFiles = 31;
// The companion to the client.
inline constexpr std::int64_t Quit = 10;
inline constexpr std::int64_t ExtendExamTime = 12;
inline constexpr std::int64_t ExtendTypingTime = 14;
inline constexpr std::int64_t AskRemainingTime = 16;
inline constexpr std::int64_t Online = 18;
inline constexpr std::int64_t Offline = 19;
inline constexpr std::int64_t NetworkSubmissionDone = 20;
inline constexpr std::int64_t NetworkSubmissionFailed = 21;
inline constexpr std::int64_t ForceSubmission = 22;
inline constexpr std::int64_t Leaving = 23;
inline constexpr std::int64_t Started = 24;
inline constexpr std::int64_t AutomaticLogin = 25;
inline constexpr std::int64_t StorageSwitch = 26;
// The companion's answer to LiveAnswers: the copy is proven in the collection folder, or it is not.
inline constexpr std::int64_t LiveCopyStored = 29;
inline constexpr std::int64_t LiveCopyFailed = 30;
// The companion's answer to LiveFiles.
inline constexpr std::int64_t LiveFilesStored = 32;
inline constexpr std::int64_t LiveFilesFailed = 33;

// The text of LoggedIn: the ticket, a line break, the name (a ticket holds no line break).
struct LoginText {
    std::string ticket;
    std::string name;
};
inline std::string LoginTextOf(const std::string& ticket, const std::string& name) {
    return ticket + '\n' + name;
}
inline LoginText ReadLoginText(const std::string& text) {
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) {
        return {text, {}};
    }
    return {text.substr(0, end), text.substr(end + 1)};
}
}  // namespace link

// The sender of a message that came over the companion service's link (whose peer the link checked).
inline constexpr const char* CompanionLinkSender = "the companion service's link";

// The password of every automatic login.
inline constexpr const char* AutomaticLoginPassword = "KQZW";
inline constexpr const char* OnlineCaption = "在线";
inline constexpr const char* OfflineCaption = "离线";

// What the companion's commands ask of the main bar and the windows around it.
class ClientLinkHost {
  public:
    virtual ~ClientLinkHost() = default;

    virtual std::uint64_t BarHandle() = 0;
    virtual void closeapp() = 0;
    // Shows the link state on the bar at once.
    virtual void ShowLinkState(bool online) = 0;
    // Continues a submission that waits for the companion's answer to its network submission (failed:
    // also when the companion went away); false when no submission waits.
    virtual bool ContinueSubmission(bool networkSucceeded) = 0;
    virtual void ForceSubmission(const std::string& note) = 0;
    // Fills the login window and confirms it; false when no login window takes input now.
    virtual bool LogInAutomatically(const std::string& ticket, const std::string& password) = 0;
    virtual void SetStorageBlocked(bool blocked) = 0;

  protected:
    ClientLinkHost() = default;
    ClientLinkHost(const ClientLinkHost&) = default;
    ClientLinkHost& operator=(const ClientLinkHost&) = default;
};

// The ticket number of an automatic login: the local address without its dots, followed by n.
std::string AutomaticLoginTicket(const std::string& localAddress, std::uint64_t n);

// How often the main bar looks whether the companion client asked for a network submission still exists.
inline constexpr int CompanionWatchIntervalMs = 3000;

// While a network submission waits, a companion client whose window is gone (its process died without a
// word, or a newer companion window replaced it) will not answer: the submission continues as after a
// failed network submission. Does nothing otherwise. The main bar calls it every CompanionWatchIntervalMs.
void WatchWaitingCompanion(app::AppContext& context, ClientLinkHost& host);

// Acts on one message from the companion client, which sender describes. Commands that change the exam
// and messages that are not commands of the link, or whose argument is out of range, are recorded in the
// audit trail; nothing else is ever done for the latter.
void HandleClientCommand(app::AppContext& context, ClientLinkHost& host,
                         const platform::WindowMessage& message,
                         const std::string& sender = CompanionLinkSender);

}  // namespace vantrel::submit

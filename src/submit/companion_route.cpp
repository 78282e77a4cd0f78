/*
 * Adapts the companion service's link to the RemoteWindow interface. Find connects, Owns compares
 * a handle with the link's current connection, and Post forwards messages. Post adds the login
 * text to LoggedIn and offers the answer packages before SubmitOverNetwork. Incoming messages and
 * the link's connect and disconnect events all reach one receiver as client messages; until
 * SetReceiver is called, all of them are dropped.
 */
#include "submit/companion_route.h"

#include <fcntl.h>

#include "platform/companion_link.h"
#include "platform/log_categories.h"
#include "platform/unique_fd.h"
#include "submit/answer_packages.h"
#include "submit/client_link.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

CompanionRoute::CompanionRoute(app::AppContext& context, platform::CompanionLink& link)
    : context_(context), link_(link) {
    // The sender's uid from the link is ignored; connect and disconnect events become Started and
    // Leaving, so HandleClientCommand treats them like the companion's own announcements.
    link_.SetReceivers(
        [this](const platform::WindowMessage& message, uid_t) {
            if (receiver_) {
                receiver_(message);
            }
        },
        [this] { Deliver(link::Started); }, [this] { Deliver(link::Leaving); });
}

void CompanionRoute::SetReceiver(Receiver receiver) {
    receiver_ = std::move(receiver);
}

void CompanionRoute::Deliver(std::int64_t lParam) {
    if (receiver_) {
        receiver_({platform::ClientMessage, 0, lParam});
    }
}

platform::WindowHandle CompanionRoute::Find() {
    return link_.Connect();
}

bool CompanionRoute::Owns(platform::WindowHandle handle) const {
    // A zero handle never matches, even when the link has no current connection.
    return handle != 0 && handle == link_.Current();
}

bool CompanionRoute::Post(platform::WindowHandle handle, const platform::WindowMessage& message) {
    // If any offer fails, the request itself is not sent, so the companion never gets
    // SubmitOverNetwork without the proved package.
    if (message.msg == platform::ClientMessage && message.lParam == link::SubmitOverNetwork &&
        !OfferPackages(handle)) {
        return false;
    }
    // The companion binds the connection to the examinee's ticket: it takes live copies for that one only.
    if (message.msg == platform::ClientMessage && message.lParam == link::LoggedIn) {
        return link_.Post(handle, message,
                          link::LoginTextOf(context_.session.ExamineeId, context_.session.ExamineeName));
    }
    return link_.Post(handle, message);
}

bool CompanionRoute::OfferPackages(platform::WindowHandle handle) {
    const auto& waiting = context_.session.NetworkSubmission;
    if (!waiting) {
        return false;  // nothing proved to hand over
    }
    const fs::path proved = waiting->package;
    // The proved package goes first and is not repeated when its folder is listed.
    std::vector<fs::path> packages{proved};
    for (const fs::path& other : AnswerPackages(proved.parent_path())) {
        if (other != proved) {
            packages.push_back(other);
        }
    }
    for (const fs::path& package : packages) {
        const platform::UniqueFd file(::open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!file) {
            // Only the proved package is required; another package that cannot be opened is
            // skipped.
            if (package == proved) {
                qCWarning(platform::lcHandIn, "cannot open the answer package \"%s\" for the companion",
                          package.c_str());
                return false;
            }
            continue;  // an earlier package that went away meanwhile
        }
        // Each package is posted with its file name and the open descriptor, which is closed when
        // file leaves scope at the end of the iteration.
        if (!link_.Post(handle, {platform::ClientMessage, 0, link::OfferPackage}, package.filename().string(),
                        file.get())) {
            return false;
        }
    }
    return true;
}

}  // namespace vantrel::submit

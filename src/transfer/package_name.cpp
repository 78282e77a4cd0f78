#include "transfer/package_name.h"

#include <algorithm>

#include "services/string_utils.h"

namespace vantrel::submit {

namespace {

// Package names stay well below the 255 bytes a Linux file name may have, also with the prefix and suffix
// of the temporary name a package is written under (Chinese names take three bytes a character).
constexpr std::size_t MaxNameBytes = 200;

// A path separator in a name part would make the package name a path: full-width forms instead.
std::string FileNamePart(const std::string& text) {
    return ReplaceAll(ReplaceAll(text, "/", "／"), "\\", "＼");
}

// The first bytes of text, at most maxBytes, ending on a whole UTF-8 character.
std::string ShortenedTo(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text;
}

// When a name of fixed bytes besides them would be too long, the session and the room (the free texts of
// the exam's preparation) give up their ends, the room keeping at most half of what is left.
void FitFreeTexts(std::size_t fixed, std::string& session, std::string& room) {
    if (fixed + session.size() + room.size() <= MaxNameBytes) {
        return;
    }
    const std::size_t left = MaxNameBytes > fixed ? MaxNameBytes - fixed : 0;
    room = ShortenedTo(room, left / 2);
    session = ShortenedTo(session, left - room.size());
}

}  // namespace

std::string SubmissionTimeText(DateTime when) {
    return FormatDateTime(when);
}

std::string SessionNamePart(const std::string& sessionName) {
    return TrimLowChars(sessionName).empty() ? std::string("单机") : sessionName;
}

std::string AddressNamePart(const std::string& localAddress) {
    return ReplaceAll(localAddress, ".", "．");
}

std::string TimeNamePart(const std::string& timeText) {
    return ReplaceAll(ReplaceAll(timeText, ":", "："), "/", "-");
}

std::string DiskPackageName(const app::ExamSession& session, const std::string& timeText) {
    const std::string ticket = FileNamePart(session.ExamineeId);
    std::string sessionPart = FileNamePart(SessionNamePart(session.SessionName));
    std::string room = FileNamePart(session.ExamRoom);
    const std::string rest =
        "_" + AddressNamePart(session.LocalAddress) + "_" + TimeNamePart(timeText) + "_disk.zip";
    FitFreeTexts(ticket.size() + rest.size() + 2, sessionPart, room);
    return ticket + "_" + sessionPart + "_" + room + rest;
}

std::string BackupPackageName(const app::ExamSession& session, const std::string& timeText) {
    const std::string ticket = FileNamePart(session.ExamineeId);
    std::string sessionPart = FileNamePart(SessionNamePart(session.SessionName));
    std::string noRoom;
    const std::string rest =
        "_" + AddressNamePart(session.LocalAddress) + "_" + TimeNamePart(timeText) + "_backup.zip";
    FitFreeTexts(ticket.size() + rest.size() + 1, sessionPart, noRoom);
    return ticket + "_" + sessionPart + rest;
}

}  // namespace vantrel::submit

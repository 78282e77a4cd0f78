#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantrel::platform {

// Where the companion service listens and whom the exam client takes its commands from.
//
// The service runs under its own system account and listens in a folder that account owns (its runtime
// folder /run/vantrel): "link.sock" for the exam client, "control.sock" for invigilators' commands.

inline constexpr const char* CompanionAccount = "vantrel-companion";
inline constexpr const char* CompanionLinkSocket = "link.sock";
inline constexpr const char* CompanionControlSocket = "control.sock";
inline constexpr const char* DefaultCompanionDir = "/run/vantrel";

// Requests of the control socket besides the exam client's commands (lParam of the request; invigilators
// only). The service answers with item frames (lParam LiveCopyItem) and then, as to every request, one
// frame with lParam 0 and wParam 0 (done) or 1 (refused), its text saying why.
// The room's live copies: one item per ticket, its text the ticket, wParam the time of its latest file
// (seconds since 1970).
inline constexpr std::int64_t ListLiveCopiesRequest = 100;
// The files of the live copy of the ticket in the request's text: one item per file with the file as an
// open descriptor, its text the file's name, wParam the time it was proven (nanoseconds since 1970).
inline constexpr std::int64_t FetchLiveCopyRequest = 101;
inline constexpr std::int64_t LiveCopyItem = 102;
// An invigilator lets this workstation restore the live copy of the ticket in the request's text without
// an invigilator's account ("qorvane send restore TICKET"): the exam client, which runs as the examinee's
// account, may then list that copy and fetch it once within RestoreReleaseMinutes.
inline constexpr std::int64_t ReleaseLiveCopyRequest = 103;
inline constexpr int RestoreReleaseMinutes = 10;

// $VANTREL_COMPANION_DIR when set, else /run/vantrel. Pointing it elsewhere gains nobody anything: whoever
// listens there is only believed when the kernel says it runs as a trusted account.
std::filesystem::path CompanionSocketDir();

// Root and the companion's account. On a machine without that account (no room installation: a
// developer's desk, the tests), $VANTREL_COMPANION_UID names the one account that stands for it; where the
// account exists the variable is never looked at, so an examinee cannot name their own.
std::vector<uid_t> TrustedCompanionUids();
bool IsTrustedCompanion(uid_t uid);

}  // namespace vantrel::platform

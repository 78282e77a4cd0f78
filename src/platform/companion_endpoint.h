#pragma once

#include <sys/types.h>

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

// $VANTREL_COMPANION_DIR when set, else /run/vantrel. Pointing it elsewhere gains nobody anything: whoever
// listens there is only believed when the kernel says it runs as a trusted account.
std::filesystem::path CompanionSocketDir();

// Root and the companion's account. On a machine without that account (no room installation: a
// developer's desk, the tests), $VANTREL_COMPANION_UID names the one account that stands for it; where the
// account exists the variable is never looked at, so an examinee cannot name their own.
std::vector<uid_t> TrustedCompanionUids();
bool IsTrustedCompanion(uid_t uid);

}  // namespace vantrel::platform

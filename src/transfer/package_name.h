#pragma once

#include <string>

#include "services/date_time.h"
#include "session/exam_session.h"

namespace vantrel::submit {

// The date and time of a submission as the packages and the descriptor show it: one fixed short-date and
// long-time form ("2026-12-12 09:05:07"), so that names sort and read alike on every workstation.
std::string SubmissionTimeText(DateTime when);

// The name parts of a package: the session ("单机" for a blank one), the address with full-width dots,
// and the time with full-width colons and "-" for "/". Replacements are exact and replace every occurrence.
std::string SessionNamePart(const std::string& sessionName);
std::string AddressNamePart(const std::string& localAddress);
std::string TimeNamePart(const std::string& timeText);

// The answer package, which is also the package of a transfer to another workstation:
// <ticket>_<session>_<room>_<address>_<time>_disk.zip. Path separators in the ticket, session and room
// become their full-width forms; session and room are shortened when the name would pass 200 bytes.
std::string DiskPackageName(const app::ExamSession& session, const std::string& timeText);
// The package kept before the workstation is cleared: <ticket>_<session>_<address>_<time>_backup.zip
std::string BackupPackageName(const app::ExamSession& session, const std::string& timeText);

}  // namespace vantrel::submit

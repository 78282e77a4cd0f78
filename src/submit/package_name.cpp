/*
 * Builds the file names of answer packages from the exam session. A name joins these parts with
 * underscores: examinee id, session name, exam room (disk package only), local address and
 * submission time. A session name that is blank after trimming becomes a fixed word. Dots, colons
 * and slashes in the address and time become full-width dots, full-width colons and hyphens, so
 * the name holds no slash and its only plain dot is the one before zip.
 */
#include "submit/package_name.h"

#include "services/string_utils.h"

namespace vantrel::submit {

std::string SubmissionTimeText(DateTime when) {
    return FormatDateTime(when);
}

std::string SessionNamePart(const std::string& sessionName) {
    // Trimming only decides whether the name counts as blank; a non-blank name is used untrimmed.
    return TrimLowChars(sessionName).empty() ? std::string("单机") : sessionName;
}

std::string AddressNamePart(const std::string& localAddress) {
    return ReplaceAll(localAddress, ".", "．");
}

std::string TimeNamePart(const std::string& timeText) {
    return ReplaceAll(ReplaceAll(timeText, ":", "："), "/", "-");
}

std::string DiskPackageName(const app::ExamSession& session, const std::string& timeText) {
    return session.ExamineeId + "_" + SessionNamePart(session.SessionName) + "_" + session.ExamRoom + "_" +
           AddressNamePart(session.LocalAddress) + "_" + TimeNamePart(timeText) + "_disk.zip";
}

std::string BackupPackageName(const app::ExamSession& session, const std::string& timeText) {
    return session.ExamineeId + "_" + SessionNamePart(session.SessionName) + "_" +
           AddressNamePart(session.LocalAddress) + "_" + TimeNamePart(timeText) + "_backup.zip";
}

}  // namespace vantrel::submit

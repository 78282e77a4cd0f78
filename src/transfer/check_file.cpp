/*
 * Writes the transfer descriptor that goes into each package. The INI content is built in memory
 * from the current session's fields and from the submission time taken from the context's clock.
 * It is then saved in one call to folder/fileName.
 */
#include "transfer/check_file.h"

#include <system_error>

#include "platform/clock.h"
#include "services/file_io.h"
#include "services/ini_file.h"
#include "services/service_error.h"
#include "transfer/package_name.h"

namespace vantrel::submit {

void creatcheckfile(app::AppContext& context, const std::filesystem::path& folder,
                    const std::string& fileName, const std::string& /*examName*/) {
    const app::ExamSession& s = context.session;
    std::error_code error;
    // The folder is created before anything is written, so a missing folder fails here with its
    // own system error code rather than at the save.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw ServiceError(SystemErrorText("Cannot create", folder, error.value()));
    }
    IniFile descriptor;
    descriptor.WriteString(CheckFileSection, "Title", s.ExamName);
    descriptor.WriteString(CheckFileSection, "ppwd", s.PaperPwd);
    descriptor.WriteString(CheckFileSection, "cc_name", s.SessionName);
    descriptor.WriteString(CheckFileSection, "examplace", s.ExamRoom);
    descriptor.WriteString(CheckFileSection, "user_number", s.ExamineeId);
    descriptor.WriteString(CheckFileSection, "user_name", s.ExamineeName);
    descriptor.WriteString(CheckFileSection, "localipstr", s.LocalAddress);
    // The time comes from context.clock, so a test clock in the context fixes the value written.
    descriptor.WriteString(CheckFileSection, "jiaojuantime", SubmissionTimeText(context.clock.Now()));
    descriptor.Save(folder / fileName);
}

}  // namespace vantrel::submit

#include "submit/checkresult.h"

namespace vantrel::submit {

// Stand-in until the completion report is built: only the theory count, from the session.
std::string checkresult(app::AppContext& context, const std::string& /*paperFileList*/,
                        const std::string& /*dirList*/) {
    const app::ExamSession& s = context.session;
    return "已答理论题 " + std::to_string(s.AnsweredCount) + " 道，还需答 " +
           std::to_string(s.RemainingCount) + " 道。";
}

}  // namespace vantrel::submit

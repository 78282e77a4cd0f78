#pragma once

#include <string>

#include "session/app_context.h"

namespace vantrel::submit {

// Status texts of the package route: the network route failed or was not taken / succeeded.
inline constexpr const char* NetworkFailedStatus = "网络交卷失败！";
inline constexpr const char* NetworkSucceededStatus = "软 盘 交 卷";

// Commands of the companion client's message: submit over the network (to the client), and its answers.
inline constexpr std::int64_t NetworkSubmitCommand = 4;
inline constexpr std::int64_t NetworkSubmittedAnswer = 20;
inline constexpr std::int64_t NetworkFailedAnswer = 21;

// The examinee's final word when the answer package could not be made or proved.
inline constexpr const char* PackageFailedText = "生成答卷包异常，收卷失败！";

// The workstation's submission route for the current examinee, once the session row says submitted:
// the answer backup, the progress window, then the network route when the companion client is online (it
// answers later, see ContinueAfterNetworkSubmission) or the local package route at once.
void localjiaojuan(app::AppContext& context);

// Records the submission in the session row (remaining time, submitted, end time, note) and runs the
// submission route. note is the text that was shown to the examinee.
void localjiaojuan1(app::AppContext& context, const std::string& note);

// The package route: builds the answer package with its descriptor, proves it and runs the disk step.
// status is NetworkFailedStatus unless the network route succeeded.
void flopyjiaojuan(app::AppContext& context, const std::string& status);

// The companion client's answer to the network submission: NetworkSubmittedAnswer or NetworkFailedAnswer
// continue with the package route, once. Anything else, or an answer while no network submission waits
// for one, is ignored (false). A companion that is gone before it answers (it cannot take the request, it
// says it is leaving or offline, its window disappears) counts as NetworkFailedAnswer: the package was
// built and proved before the request, so the package route is safe.
bool ContinueAfterNetworkSubmission(app::AppContext& context, std::int64_t answer);

}  // namespace vantrel::submit

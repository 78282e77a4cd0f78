#pragma once

#include <string>

#include "session/app_context.h"
#include "session/main_bar_host.h"

namespace vantrel::submit {

// The examinee's final word after a submission: shown by the warning program (line breaks as its marker),
// replacing a warning still open; when the program cannot be started, in a message box instead, so that
// the client never ends without it.
void ShowFinalWord(app::AppContext& context, const std::string& text);

// The main bar of the context, or a stand-in that does nothing when there is none (tools, tests of the
// operations alone).
app::MainBarHost& BarOf(app::AppContext& context);

// Moves the progress bar forward by step and lets the window repaint.
void Advance(app::AppContext& context, int step);

}  // namespace vantrel::submit

/*
 * Show records each box, takes its answer from the script or the default, and only then runs a
 * pending while-shown action, so the action sees the box already recorded; choosers are recorded
 * and answered from a queue of their own.
 */
#include "support/fake_dialogs.h"

#include <stdexcept>
#include <utility>

namespace vantrel::test {
namespace {

using platform::DialogButtons;
using platform::DialogResult;

// Whether result is one of the buttons the box offers; YesNoCancel accepts every result except Ok,
// and a value outside the four cases gives false.
bool IsButtonOf(DialogResult result, DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::Ok:
            return result == DialogResult::Ok;
        case DialogButtons::OkCancel:
            return result == DialogResult::Ok || result == DialogResult::Cancel;
        case DialogButtons::YesNo:
            return result == DialogResult::Yes || result == DialogResult::No;
        case DialogButtons::YesNoCancel:
            return result != DialogResult::Ok;
    }
    return false;
}

}  // namespace

DialogResult FakeDialogs::Show(const std::string& text, const std::string& caption, platform::DialogIcon icon,
                               DialogButtons buttons) {
    shown_.push_back({text, caption, icon, buttons});
    const DialogResult answer = NextAnswer(text, buttons);
    if (whileShown_) {
        // std::exchange clears the action before calling it, so it runs for this box only and may
        // itself queue an action for a later box.
        std::exchange(whileShown_, nullptr)();
    }
    return answer;
}

DialogResult FakeDialogs::NextAnswer(const std::string& text, DialogButtons buttons) {
    if (script_.empty()) {
        // An empty script gives the first button: Ok for Ok and OkCancel boxes, Yes for YesNo and
        // YesNoCancel boxes.
        return buttons == DialogButtons::Ok || buttons == DialogButtons::OkCancel ? DialogResult::Ok
                                                                                  : DialogResult::Yes;
    }
    const DialogResult answer = script_.front();
    script_.pop_front();
    if (!IsButtonOf(answer, buttons)) {
        throw std::logic_error("FakeDialogs: the scripted answer is not a button of the box \"" + text +
                               "\"");
    }
    return answer;
}

std::optional<std::string> FakeDialogs::NextChoice(ShownChooser shown) {
    // Recorded even when nothing is queued, so a cancelled chooser still shows in choosers().
    choosers_.push_back(std::move(shown));
    if (choices_.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> choice = std::move(choices_.front());
    choices_.pop_front();
    return choice;
}

std::optional<std::string> FakeDialogs::BrowseFolder(const std::string& caption, const std::string& start) {
    return NextChoice({ShownChooser::Folder, caption, start});
}

std::optional<std::string> FakeDialogs::ChooseFileToOpen(const std::string& title,
                                                         const std::string& filter) {
    return NextChoice({ShownChooser::File, title, filter});
}

}  // namespace vantrel::test

#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace vantrel::test {

struct ShownDialog {
    std::string text;
    std::string caption;
    platform::DialogIcon icon;
    platform::DialogButtons buttons;
};

// Records every message box and answers from a script. With the script used up, a box is answered with its
// first (default) button: Ok for Ok and OkCancel boxes, Yes for YesNo and YesNoCancel boxes. A scripted
// answer that is not a button of the box is a mistake of the test and throws std::logic_error.
class FakeDialogs : public platform::Dialogs {
  public:
    platform::DialogResult Show(const std::string& text, const std::string& caption,
                                platform::DialogIcon icon, platform::DialogButtons buttons) override;

    // Queues the answer for the next box not yet answered.
    void Answer(platform::DialogResult result) { script_.push_back(result); }
    // Runs action while the next box is open (as timers and messages run during a modal box).
    void WhileNextShown(std::function<void()> action) { whileShown_ = std::move(action); }

    const std::vector<ShownDialog>& shown() const { return shown_; }
    // Scripted answers not used yet.
    std::size_t unusedAnswers() const { return script_.size(); }

  private:
    platform::DialogResult NextAnswer(const std::string& text, platform::DialogButtons buttons);

    std::deque<platform::DialogResult> script_;
    std::vector<ShownDialog> shown_;
    std::function<void()> whileShown_;
};

}  // namespace vantrel::test

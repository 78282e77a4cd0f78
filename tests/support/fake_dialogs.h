#pragma once

#include <deque>
#include <functional>
#include <optional>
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

// A folder browser or file chooser that was shown: which one, its caption and what it offered (the start
// folder of a browser, the filter of a chooser).
struct ShownChooser {
    enum Kind { Folder, File } kind;
    std::string caption;
    std::string offered;
};

// Records every message box and answers from a script. With the script used up, a box is answered with its
// first (default) button: Ok for Ok and OkCancel boxes, Yes for YesNo and YesNoCancel boxes. A scripted
// answer that is not a button of the box is a mistake of the test and throws std::logic_error.
class FakeDialogs : public platform::Dialogs {
  public:
    platform::DialogResult Show(const std::string& text, const std::string& caption,
                                platform::DialogIcon icon, platform::DialogButtons buttons) override;
    // Folder browsers and file choosers take the next scripted choice; with none left they are cancelled.
    std::optional<std::string> BrowseFolder(const std::string& caption, const std::string& start) override;
    std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string& filter) override;

    // Queues the answer for the next box not yet answered.
    void Answer(platform::DialogResult result) { script_.push_back(result); }
    // Runs action while the next box is open (as timers and messages run during a modal box).
    void WhileNextShown(std::function<void()> action) { whileShown_ = std::move(action); }
    // Queues what the next folder browser or file chooser returns; nothing means cancelled.
    void Choose(std::optional<std::string> choice) { choices_.push_back(std::move(choice)); }

    const std::vector<ShownDialog>& shown() const { return shown_; }
    const std::vector<ShownChooser>& choosers() const { return choosers_; }
    // Scripted answers not used yet.
    std::size_t unusedAnswers() const { return script_.size(); }

  private:
    platform::DialogResult NextAnswer(const std::string& text, platform::DialogButtons buttons);
    std::optional<std::string> NextChoice(ShownChooser shown);

    std::deque<platform::DialogResult> script_;
    std::vector<ShownDialog> shown_;
    std::function<void()> whileShown_;
    std::deque<std::optional<std::string>> choices_;
    std::vector<ShownChooser> choosers_;
};

}  // namespace vantrel::test

#pragma once

#include <optional>
#include <string>

namespace vantrel::platform {

enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class DialogResult { Ok, Cancel, Yes, No };

// Modal message boxes. Windows and operations get one handed to them, so tests answer from a script.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Shows text (UTF-8) with caption, icon and buttons and waits for the answer. The first button is the
    // default one.
    virtual DialogResult Show(const std::string& text, const std::string& caption, DialogIcon icon,
                              DialogButtons buttons) = 0;

    // The folder browser: the folder chosen, or nothing when cancelled. start, when not empty, is the
    // folder offered first.
    virtual std::optional<std::string> BrowseFolder(const std::string& caption, const std::string& start) = 0;

    // The chooser of a file to open: the file chosen, or nothing when cancelled. filter lists names and
    // patterns separated by "|": "压缩文档|*.zip|所有文件|*.*".
    virtual std::optional<std::string> ChooseFileToOpen(const std::string& title,
                                                        const std::string& filter) = 0;

  protected:
    Dialogs() = default;
    Dialogs(const Dialogs&) = default;
    Dialogs& operator=(const Dialogs&) = default;
};

}  // namespace vantrel::platform

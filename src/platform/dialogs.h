#pragma once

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

  protected:
    Dialogs() = default;
    Dialogs(const Dialogs&) = default;
    Dialogs& operator=(const Dialogs&) = default;
};

}  // namespace vantrel::platform

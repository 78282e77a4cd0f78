#pragma once

// Header-only like answer_window_fixture.h: the real invigilator console opened from the real main bar
// after a real login.

#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/teacher.h"
#include "support/answer_window_fixture.h"

namespace vantrel::test {

// The invigilator password of the test exams.
inline const QString InvigilatorPassword = QStringLiteral("teacher");

class ConsoleFixture : public AnswerWindowFixture {
  public:
    explicit ConsoleFixture(const prepare::PaperSource& source = SmallPaperSource())
        : AnswerWindowFixture(source) {}

    ~ConsoleFixture() { console.reset(); }

    // Shows the console without waiting for it to close, so the test can work it.
    console::Tteacher_form& ShowConsole() {
        console = std::make_unique<console::Tteacher_form>(*context, *bar, bar.get());
        console->show();
        if (!QTest::qWaitForWindowExposed(console.get())) {
            throw std::runtime_error("the console does not come up");
        }
        return *console;
    }

    // Opens the console through the main bar's "监考" (which hides the exam windows first).
    console::Tteacher_form& OpenConsole() {
        bar->SetConsoleOpener([this] { ShowConsole(); });
        bar->BitBtn1Click();
        return *console;
    }

    // Types a password into the console and releases Enter.
    void TypePassword(const QString& password) {
        console->mimatext->clear();
        QTest::keyClicks(console->mimatext, password);
        QTest::keyClick(console->mimatext, Qt::Key_Return);
    }

    // Opens the console and gets past its password.
    console::Tteacher_form& OpenManagement() {
        OpenConsole();
        TypePassword(InvigilatorPassword);
        if (!console->Panel1->isVisible()) {
            throw std::runtime_error("the invigilator password was refused");
        }
        return *console;
    }

    std::string LastMessage() const { return dialogs.shown().empty() ? "" : dialogs.shown().back().text; }

    std::unique_ptr<console::Tteacher_form> console;
};

}  // namespace vantrel::test

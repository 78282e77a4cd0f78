// The warning program. The exam client starts it with one argument, the message for the examinee, in which
// "@@@@@@" stands for a line break. The window stays on top until the examinee closes it or the client
// posts WM_CLOSE to its window class "TFlistavo".
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/messenger.h"
#include "platform/window_message.h"
#include "warning_window.h"

int main(int argc, char** argv) {
    using namespace vantrel;
    // The message is taken before Qt sees the command line, so that no message is mistaken for a Qt
    // option. Several words (a hand-typed call) are joined with blanks.
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        words.append(QString::fromUtf8(argv[i]));
    }
    if (words.isEmpty()) {
        std::fprintf(stderr, "usage: plistavo MESSAGE\n  \"@@@@@@\" in MESSAGE starts a new line\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    plistavo::WarningWindow window(words.join(QLatin1Char(' ')));
    std::unique_ptr<platform::Messenger> messenger;
    try {
        messenger = std::make_unique<platform::Messenger>();
        messenger->Register("TFlistavo", [&window](const platform::WindowMessage& message) {
            if (message.msg == platform::WM_CLOSE) {
                window.close();
            }
        });
    } catch (const std::exception& error) {
        // The message still matters more than being reachable.
        std::fprintf(stderr, "plistavo: the client cannot close this window: %s\n", error.what());
    }
    window.show();
    window.raise();
    return QApplication::exec();
}

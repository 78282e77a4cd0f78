// An exam client in a process of its own, driven line by line from standard input, so that a test can let
// other processes read its answer database between the steps and then kill it.
//
// It prepares an exam drive, logs examinee 1001 in through the real login window and prints
//   database <path of the answer database>
// Then each command line gets one reply line:
//   answer <question> <blank> <text>  types text into a blank of a fill-in question; "shown <blank's text>"
//   checkpoint                        the clock stores the remaining time; "remaining <seconds>"
//   backup                            the theory answer backup (a copy of the live database); "done"
//   reopen                            the answer database is opened again, as a login does; "done"
// A failing command replies "error <cause>". The drive is left behind: the test removes it.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "answer/answer_controls_ui.h"
#include "session/session_database.h"
#include "submit/backup_lilun.h"
#include "support/answer_window_fixture.h"

namespace {

using vantrel::test::AnswerWindowFixture;

std::string Run(AnswerWindowFixture& f, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "answer") {
        int question = 0;
        int blank = 0;
        std::string text;
        words >> question >> blank >> text;
        f.Show(question);
        QTest::keyClicks(f.w().BlankBoxes.at(blank), QString::fromStdString(text));
        return "shown " + f.w().BlankBoxes.at(blank)->toPlainText().toStdString();
    }
    if (command == "checkpoint") {
        f.session->CheckpointCountdown = 1;
        f.bar->Timer1Timer();
        return "remaining " + std::to_string(f.session->ExamUseTime);
    }
    if (command == "backup") {
        vantrel::submit::backupLilun(*f.context);
        return "done";
    }
    if (command == "reopen") {
        vantrel::app::getstudb(*f.session, *f.sessionDb);
        return "done";
    }
    return "error unknown command " + command;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    auto* f = new AnswerWindowFixture();  // never destroyed: the test kills this process
    try {
        f->LogIn();
    } catch (const std::exception& error) {
        std::cout << "error " << error.what() << std::endl;
        return 1;
    }
    std::cout << "database " << (f->exam.drive / "kexam_inf" / "vtexampaperdb").string() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::string reply;
        try {
            reply = Run(*f, line);
        } catch (const std::exception& error) {
            reply = std::string("error ") + error.what();
        }
        QCoreApplication::processEvents();
        std::cout << reply << std::endl;
    }
    return 0;
}

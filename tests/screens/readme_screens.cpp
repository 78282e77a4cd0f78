// Takes the README's pictures of what an examinee and an invigilator see: the real windows of the client,
// started on the demo exam drive and worked as a person would, grabbed offscreen. Run by
// scripts/screenshots.sh; give the folder to write into.
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "answer/answer_controls_ui.h"
#include "prepare/demo_paper.h"
#include "support/console_fixture.h"

namespace {

using namespace vantrel;

// Writes the widget's rendering to the file and prints the path, so the calling script sees each
// picture produced.
void Save(QWidget& window, const std::filesystem::path& file) {
    window.grab().save(QString::fromStdString(file.string()));
    std::printf("%s\n", file.c_str());
}

void TakeScreens(const std::filesystem::path& folder) {
    // The parts are built in order, each taking the earlier ones: context, bar, then viewer. The
    // no-op OpenFolder and console opener keep clicks from reaching anything outside these
    // windows.
    test::ConsoleFixture f(prepare::DemoPaperSource());
    f.context = std::make_unique<app::AppContext>(f.Context());
    f.bar = std::make_unique<app::Tksmainform>(*f.context);
    f.viewer = std::make_unique<answer::TFUshowtimu>(*f.context, *f.bar);
    f.viewer->OpenFolder = [](const QString&) {};
    f.bar->Viewer = f.viewer.get();
    f.bar->SetConsoleOpener([] {});
    // Any other outcome means the demo drive did not lead to the login, so there would be nothing
    // to picture.
    if (f.bar->FormCreate() != app::StartupOutcome::LoginShown) {
        throw std::runtime_error("the demo drive does not start up to the login");
    }
    login::Tload_form& login = *f.bar->LoginWindow();
    if (!QTest::qWaitForWindowExposed(&login)) {
        throw std::runtime_error("the login window was not shown");
    }
    const QString ticket = QStringLiteral("2026010101");
    QTest::keyClicks(login.Edit3, ticket);
    QTest::keyClick(login.Edit3, Qt::Key_Return);
    QTest::keyClicks(login.Edit1, ticket);
    QTest::keyClick(login.Edit1, Qt::Key_Return);
    QTest::keyClicks(login.Edit2, QStringLiteral("VT2026A"));
    // The login picture is taken with every field filled, but before the last Return submits it.
    Save(login, folder / "login.png");
    QTest::keyClick(login.Edit2, Qt::Key_Return);

    answer::Texam_form& exam = f.w();
    exam.OpenFolder = [](const QString&) {};
    QListWidget* list = exam.ListView1;
    // Clicks the centre of the first row of the question list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    // Picks the second option when that button is visible, so the picture shows an answer.
    if (!exam.OptionRadios.empty() && exam.OptionRadios[1]->isVisible()) {
        QTest::mouseClick(exam.OptionRadios[1], Qt::LeftButton);
    }
    Save(exam, folder / "answer.png");
    Save(*f.bar, folder / "bar.png");

    f.ChooseGroup(QStringLiteral("操作题"));
    if (!QTest::qWaitForWindowExposed(f.viewer.get())) {
        throw std::runtime_error("the operation-question viewer was not shown");
    }
    // A short pause lets the viewer finish painting before it is grabbed.
    QTest::qWait(300);
    Save(*f.viewer, folder / "viewer.png");

    f.ShowConsole();
    f.TypePassword(QStringLiteral("jk2026"));
    Save(*f.console, folder / "console.png");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Exit code 2 means wrong usage; 1 means any failure while taking the pictures.
    if (argc != 2) {
        std::fprintf(stderr, "usage: readme_screens FOLDER\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        TakeScreens(argv[1]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "readme_screens: %s\n", error.what());
        return 1;
    }
}

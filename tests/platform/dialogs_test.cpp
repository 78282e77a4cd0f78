/*
 * Tests QtDialogs (message box, folder browser and file chooser) and the scripted
 * test::FakeDialogs. Show and the choosers block in a modal event loop until they are answered, so
 * each test arms a QTimer before calling them. The timer's timeouts are delivered inside that
 * modal loop; the handler finds the dialog through activeModalWidget, records how it looks and
 * answers it with a button, Escape, reject or accept. The suite shares one QApplication, created
 * on the offscreen platform when no platform is chosen. The translation test installs its
 * translator and removes it again, so tests after it see Qt's untranslated texts.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/qt_dialogs.h"
#include "platform/qt_translations.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

class QtDialogsTest : public ::testing::Test {
  protected:
    // Sets offscreen only when QT_QPA_PLATFORM is empty, so runs without a display can still build
    // widgets while a platform chosen by the caller wins. Widgets need the QApplication, so it is
    // created once before any test of the suite.
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Destroys the application after the suite's last test; nothing may touch widgets afterwards.
    static void TearDownTestSuite() { app_.reset(); }

    // What the box looked like while it was up.
    struct Seen {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::TextFormat format = Qt::AutoText;
        // Taken from WindowStaysOnTopHint in the box's window flags.
        bool onTop = false;
        // True only for application modality; window modality counts as false.
        bool modal = false;
    };

    // Runs show while watching for the message box it opens; handle gets the box once, while it is shown.
    template <typename Show>
    static auto WhenABoxShows(const std::function<void(QMessageBox*)>& handle, Show show) {
        // The timer is started before show() so that its timeouts arrive through the modal loop
        // show() runs. The lambda captures poll and handle by reference, which holds because both
        // outlive show(). If no QMessageBox ever appears, handle never runs and poll is destroyed
        // on return.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // qobject_cast gives null both when no modal widget is up yet and when it is not a
            // QMessageBox, so such ticks wait for the next one.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            // Stopped before handle runs, so a later tick cannot find the same box again while it
            // is closing; this is what makes handle run once.
            poll.stop();
            handle(box);
        });
        poll.start();
        return show();
    }

    // Shows a box and answers it with press, or with Escape when press is NoButton.
    DialogResult ShowAndAnswer(const std::string& text, DialogIcon icon, DialogButtons buttons,
                               QMessageBox::StandardButton press, Seen& seen) {
        const auto answer = [&](QMessageBox* box) {
            // standardButton(defaultButton()) turns the default push button into its enum value,
            // giving NoButton when there is no default.
            seen = {box->text(),
                    box->windowTitle(),
                    box->icon(),
                    box->standardButtons(),
                    box->standardButton(box->defaultButton()),
                    box->textFormat(),
                    box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                    box->windowModality() == Qt::ApplicationModal};
            // Escape is sent as a key event, so the box's own escape rule picks the result: the
            // cases expect Ok for an Ok box, No for YesNo and Cancel for YesNoCancel.
            if (press == QMessageBox::NoButton) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            } else {
                box->button(press)->click();
            }
        };
        // A new QtDialogs serves each call; the caption is the same for every case.
        return WhenABoxShows(answer, [&] { return QtDialogs().Show(text, "系统提示", icon, buttons); });
    }

    static inline int argc_ = 1;
    static inline char name_[] = "dialogs_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QApplication> app_;
};

// Each case pairs a DialogIcon and DialogButtons with the Qt icon, button set and default button
// Show must produce, plus the result expected for the press. Yes or Ok is always the expected
// default.
TEST_F(QtDialogsTest, ShowsPlainTextOnTopAndMapsTheAnswer) {
    struct Case {
        DialogIcon icon;
        DialogButtons buttons;
        QMessageBox::StandardButton press;  // NoButton: Escape
        DialogResult expected;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::StandardButton qtDefault;
    };
    const Case cases[] = {
        {DialogIcon::Error, DialogButtons::Ok, QMessageBox::Ok, DialogResult::Ok, QMessageBox::Critical,
         QMessageBox::Ok, QMessageBox::Ok},
        {DialogIcon::None, DialogButtons::Ok, QMessageBox::NoButton, DialogResult::Ok, QMessageBox::NoIcon,
         QMessageBox::Ok, QMessageBox::Ok},
        {DialogIcon::Question, DialogButtons::YesNo, QMessageBox::No, DialogResult::No, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
        {DialogIcon::Question, DialogButtons::YesNo, QMessageBox::NoButton, DialogResult::No,
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
        {DialogIcon::Information, DialogButtons::OkCancel, QMessageBox::Cancel, DialogResult::Cancel,
         QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
        {DialogIcon::Warning, DialogButtons::YesNoCancel, QMessageBox::NoButton, DialogResult::Cancel,
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
        {DialogIcon::Warning, DialogButtons::YesNoCancel, QMessageBox::Yes, DialogResult::Yes,
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
    };
    // Contains tags and a bare '<' that automatic format detection could show as rich text.
    // Checking for Qt::PlainText and the unchanged text proves the string is shown literally.
    const std::string text = "考试系统已运行 <b>1 < 2</b>";
    for (const Case& c : cases) {
        // The case's index in the array, which the trace reports for a failing case.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        Seen seen;
        EXPECT_EQ(ShowAndAnswer(text, c.icon, c.buttons, c.press, seen), c.expected);
        EXPECT_EQ(seen.text, QString::fromStdString(text));
        EXPECT_EQ(seen.caption, QString::fromUtf8("系统提示"));
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, c.qtIcon);
        EXPECT_EQ(seen.buttons, c.qtButtons);
        EXPECT_EQ(seen.defaultButton, c.qtDefault);
        EXPECT_TRUE(seen.onTop);
        EXPECT_TRUE(seen.modal);
    }
}

// The folder browser and the file chooser as the invigilator meets them: on top, modal, with the caption,
// the start folder or the filter; accepting returns the choice, Escape returns nothing.
TEST_F(QtDialogsTest, FolderBrowserAndFileChooserReturnTheChoiceOrNothing) {
    // env.zip gives the file chooser a real file to select.
    test::TempDir dir;
    test::WriteFile(dir / "env.zip", "zip");
    struct Chooser {
        QString caption;
        QString directory;
        QStringList filters;
        bool onTop = false;
        bool modal = false;
    } seen;
    // Answers the next file dialog with choice, or Escape when choice is empty.
    const auto answer = [&](QString choice) {
        // Allocated on the heap because answer returns before the dialog opens; deleteLater frees
        // the timer once it has found one. choice is captured by value since the parameter dies
        // when answer returns, and seen by reference since it lives for the whole test.
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [&seen, poll, choice] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            // Compared later with the start folder, so BrowseFolder must pass that folder on to
            // the dialog.
            seen = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters(),
                    dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                    dialog->windowModality() == Qt::ApplicationModal};
            // Rejecting is how Escape ends up: BrowseFolder then returns std::nullopt.
            if (choice.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(choice);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        poll->start();
    };
    QtDialogs dialogs;
    const QString folder = QString::fromStdString(dir.path().string());

    // Armed before each call, because the call blocks in the dialog's modal loop until the timer
    // answers it.
    answer(folder);
    EXPECT_EQ(dialogs.BrowseFolder("请选择导出结果保存的位置", dir.path().string()), dir.path().string());
    EXPECT_EQ(seen.caption, QString::fromUtf8("请选择导出结果保存的位置"));
    EXPECT_EQ(seen.directory, folder);
    EXPECT_TRUE(seen.onTop);
    EXPECT_TRUE(seen.modal);

    answer(QString());
    EXPECT_EQ(dialogs.BrowseFolder("请选择导出结果保存的位置", ""), std::nullopt);

    answer(folder + QStringLiteral("/env.zip"));
    // The filter is a '|'-separated list of label and pattern pairs. The expected filters show
    // "*.*" becoming "*" and each pair becoming "label (pattern)".
    EXPECT_EQ(dialogs.ChooseFileToOpen("请选择要导入的数据文件：", "压缩文档|*.zip|所有文件|*.*"),
              (dir / "env.zip").string());
    EXPECT_EQ(seen.caption, QString::fromUtf8("请选择要导入的数据文件："));
    EXPECT_EQ(seen.filters,
              QStringList({QString::fromUtf8("压缩文档 (*.zip)"), QString::fromUtf8("所有文件 (*)")}));
}

// The examinee and the invigilator read Qt's standard buttons in Chinese, whatever the machine's locale.
TEST_F(QtDialogsTest, StandardButtonsSpeakChineseOnceTheClientsTranslationsAreInstalled) {
    // Returns the installed translator, or null when Qt's Chinese translation files are absent, as
    // the assertion message says.
    QTranslator* translator = InstallChineseQtTexts(*app_);
    ASSERT_NE(translator, nullptr) << "Qt's Chinese translations (qt6-translations-l10n) are not installed";
    const std::pair<DialogButtons, QStringList> cases[] = {
        {DialogButtons::Ok, {"确定"}},
        {DialogButtons::YesNo, {"是", "否"}},
        {DialogButtons::OkCancel, {"确定", "取消"}},
        {DialogButtons::YesNoCancel, {"是", "否", "取消"}},
    };
    for (const auto& [buttons, expected] : cases) {
        QStringList texts;
        const auto readAndClose = [&](QMessageBox* box) {
            // Reads the labels in the fixed order Ok, Yes, No, Cancel whatever the layout, which
            // is the order of the expected lists.
            for (QMessageBox::StandardButton b :
                 {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
                if (box->button(b) != nullptr) {
                    // Strips mnemonics and any parenthesised suffix; for example, a label "是(&Y)"
                    // becomes "是(Y)" and then "是".
                    texts.append(box->button(b)
                                     ->text()
                                     .remove(QLatin1Char('&'))
                                     .remove(QRegularExpression(QStringLiteral("\\(.*\\)"))));
                }
            }
            // If reject leaves the box up, clicking its last button closes it so that Show
            // returns.
            box->reject();
            if (box->isVisible()) {
                box->buttons().constLast()->click();
            }
        };
        // buttons is copied into shown because a structured binding cannot be captured by a lambda
        // before C++20.
        WhenABoxShows(readAndClose, [&, shown = buttons] {
            return QtDialogs().Show("确实要交卷吗？", "交卷", DialogIcon::Question, shown);
        });
        EXPECT_EQ(texts, expected);
    }

    // The file chooser's own labels too.
    QString cancel;
    // Fires once, 50 ms later, inside the chooser's modal loop. It reads the Cancel label from the
    // dialog's own button box and then closes the dialog.
    QTimer::singleShot(50, [&cancel] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        if (auto* box = dialog->findChild<QDialogButtonBox*>(); box != nullptr) {
            cancel = box->button(QDialogButtonBox::Cancel)->text();
        }
        dialog->reject();
    });
    QtDialogs().ChooseFileToOpen("请选择要导入的数据文件：", "压缩文档|*.zip");
    EXPECT_EQ(cancel.remove(QLatin1Char('&')), "取消");

    // Removed before deleting so the application holds no pointer to a deleted translator, and
    // later tests see untranslated texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// Scripted answers are used in order. Once the script is empty, the first button of the set
// answers: Yes for YesNoCancel, Ok for OkCancel. A scripted answer that is not among the box's
// buttons (Yes for an Ok box) throws std::logic_error. Every box is recorded with its text,
// caption, icon and buttons.
TEST(FakeDialogs, RecordsEveryBoxAndAnswersFromTheScriptThenWithTheFirstButton) {
    test::FakeDialogs dialogs;
    dialogs.Answer(DialogResult::No);
    EXPECT_EQ(dialogs.Show("continue?", "系统提示", DialogIcon::Question, DialogButtons::YesNo),
              DialogResult::No);
    EXPECT_EQ(dialogs.Show("again?", "c", DialogIcon::Question, DialogButtons::YesNoCancel),
              DialogResult::Yes);
    EXPECT_EQ(dialogs.Show("note", "c", DialogIcon::None, DialogButtons::OkCancel), DialogResult::Ok);
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].text, "continue?");
    EXPECT_EQ(dialogs.shown()[0].caption, "系统提示");
    EXPECT_EQ(dialogs.shown()[0].icon, DialogIcon::Question);
    EXPECT_EQ(dialogs.shown()[0].buttons, DialogButtons::YesNo);

    dialogs.Answer(DialogResult::Yes);
    EXPECT_THROW(dialogs.Show("only ok", "c", DialogIcon::Error, DialogButtons::Ok), std::logic_error);
}

}  // namespace
}  // namespace vantrel::platform

// The audit trail end to end: a short exam on the real main bar (login, an answer, a time change at the
// console, a command from the examinee's own account refused, the hand-in), then the trail read from the
// answer package with Info-ZIP unzip, and the console's view of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "answer/answer_controls_ui.h"
#include "console/audit_trail_view_ui.h"
#include "db/exam_files.h"
#include "platform/unique_fd.h"
#include "platform/window_message.h"
#include "services/archive.h"
#include "session/exam_audit.h"
#include "support/console_fixture.h"
#include "support/other_user.h"
#include "support/package_tools.h"
#include "support/submission_fakes.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// One line of the trail as an outside reader splits it: time, event, and name=value pairs.
struct Line {
    std::string time;
    std::string event;
    std::map<std::string, std::string> values;
};

std::vector<Line> SplitTrail(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        std::vector<std::string> fields;
        std::istringstream parts(raw);
        std::string field;
        while (std::getline(parts, field, '\t')) {
            fields.push_back(field);
        }
        Line line{fields.at(0), fields.at(1), {}};
        for (std::size_t i = 2; i < fields.size(); ++i) {
            const std::size_t equals = fields[i].find('=');
            line.values[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string TextOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AuditTrailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HasProgram("unzip")) {
            GTEST_SKIP() << "Info-ZIP unzip reads the package back";
        }
        warning = std::make_unique<RecordingWarningProgram>(f.exam.programDir);
        f.LogIn();
        f.session->FloppyFlag = "0";
    }

    // Sends a client message straight to the main bar's window as a process of uid, which the kernel
    // stamps with the sender's credentials.
    void SendToBarWindowAs(uid_t uid, const platform::WindowMessage& message) {
        ASSERT_TRUE(SendWindowMessageAs(
            f.messenger->folder() / (std::to_string(f.bar->BarHandle()) + ".sock"), uid, message));
    }

    fs::path Trail() const { return fs::path(f.session->ExamInfDir) / db::AuditTrailName; }

    ConsoleFixture f{AnswerPaperSource()};
    std::unique_ptr<RecordingWarningProgram> warning;
    TempDir unpacked;
};

// The events expected, in this order, with some of their values; other events may come between.
struct Expected {
    const char* event;
    std::map<std::string, std::string> values;
};

void ExpectInOrder(const std::vector<Line>& lines, const std::vector<Expected>& expected,
                   const std::string& trail) {
    std::size_t at = 0;
    for (const Expected& want : expected) {
        while (at < lines.size() && lines[at].event != want.event) {
            ++at;
        }
        ASSERT_LT(at, lines.size()) << want.event << " is missing, or out of order, in:\n" << trail;
        for (const auto& [name, value] : want.values) {
            const auto found = lines[at].values.find(name);
            const std::string got = found == lines[at].values.end() ? "(none)" : found->second;
            EXPECT_EQ(got.rfind(value, 0), 0u)
                << want.event << " " << name << "=" << got << ", expected " << value;
        }
        ++at;
    }
}

TEST_F(AuditTrailTest, TheAnswerPackageCarriesWhatHappenedInOrder) {
    // The examinee answers; the answer itself is not in the trail.
    f.Show(1);
    QTest::mouseClick(f.w().OptionRadios[1], Qt::LeftButton);
    ASSERT_EQ(f.Stored(1).answer, std::optional<std::string>("0100"));

    // The invigilator mistypes the password once, then extends by 10 minutes.
    f.OpenConsole();
    f.TypePassword(QStringLiteral("wrong"));
    f.TypePassword(InvigilatorPassword);
    ASSERT_TRUE(f.console->Panel1->isVisible());
    f.console->Edit3->setText(QStringLiteral("10"));
    f.dialogs.Answer(platform::DialogResult::Yes);
    f.console->BitBtn3Click();
    f.console->BitBtn9Click();

    // A process of the examinee's account sends the companion's "extend 600 minutes": refused.
    const std::int32_t before = f.session->ExamUseTime;
    SendToBarWindowAs(ExamineeUid, {platform::ClientMessage, 600, 12});
    ASSERT_TRUE(WaitFor([&] { return TextOf(Trail()).find("companion.refused") != std::string::npos; }));
    EXPECT_LE(f.session->ExamUseTime, before);

    f.dialogs.Answer(platform::DialogResult::Yes);
    f.bar->BitBtn2->click();
    ASSERT_TRUE(f.bar->TerminateRequested());

    std::vector<fs::path> packages;
    for (const fs::directory_entry& entry : fs::directory_iterator(f.session->PaperStoreDir)) {
        if (entry.path().filename().string().ends_with("_disk.zip")) {
            packages.push_back(entry.path());
        }
    }
    ASSERT_EQ(packages.size(), 1u);
    ASSERT_EQ(UnzipWithPassword(packages[0], std::string(ArchivePassword), unpacked.path()), 0);
    const std::string packed = TextOf(unpacked.path() / db::ExamInfName / db::AuditTrailName);
    const std::vector<Line> lines = SplitTrail(packed);
    ExpectInOrder(lines,
                  {
                      {"startup", {{"version", "6."}, {"drive", "C: " + f.session->ExamDrive}}},
                      {"login.accepted", {{"ticket", "1001"}, {"name", "张三"}, {"paper", "1"}}},
                      {"paper.assembled", {{"paper", "1"}, {"fresh", "yes"}, {"operation", "2"}}},
                      {"console.password-failed", {{"tries-left", "2"}}},
                      {"console.action", {{"action", "opened"}}},
                      {"time.changed", {{"by", "console"}, {"minutes", "+10"}, {"clock", "exam"}}},
                      {"companion.refused",
                       {{"command", "12"}, {"argument", "600"}, {"reason", ""}, {"sender", "uid 47001"}}},
                      {"handin.requested", {{"by", "the examinee"}}},
                      {"handin.started", {{"route", "local"}}},
                  },
                  packed);
    for (const Line& line : lines) {
        EXPECT_EQ(line.time.size(), 19u) << line.time;
    }
    EXPECT_EQ(packed.find("handin.outcome"), std::string::npos) << "the package was made before";

    // The trail on the drive goes on: the package's check, the outcome and the end.
    const std::string live = TextOf(Trail());
    EXPECT_EQ(live.rfind(packed, 0), 0u) << "the package holds the trail as it was";
    ExpectInOrder(SplitTrail(live),
                  {{"handin.started", {}},
                   {"handin.package", {{"written", "yes"}, {"check", "OK"}}},
                   {"handin.outcome", {{"text", "网络故障，交卷失败！请监考处理。"}}},
                   {"session.ended", {{"handed-in", "yes"}}}},
                  live);

    // The invigilator's view: newest first, nothing to edit.
    console::TAuditTrailView view(Trail());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int rows = view.List->topLevelItemCount();
    ASSERT_EQ(rows, static_cast<int>(SplitTrail(live).size()));
    EXPECT_EQ(view.List->topLevelItem(0)->text(1), QStringLiteral("session.ended"));
    EXPECT_EQ(view.List->topLevelItem(rows - 1)->text(1), QStringLiteral("startup"));
    EXPECT_EQ(view.List->editTriggers(), QAbstractItemView::NoEditTriggers);
    view.grab().save(QString::fromStdString((fs::temp_directory_path() / "audit_trail_view.png").string()));
}

}  // namespace
}  // namespace vantrel::test

/*
 * Tests how building the exam window assembles the paper. A fresh login gets question rows
 * numbered without gaps in the order required, optional, then operation, and the first two groups
 * are shuffled. After a restart, the stored rows, answers and folder are resumed unchanged. Each
 * test logs an examinee into a PaperFixture, then calls Assemble with a seed (and optionally a
 * closing hook) or constructs Texam_form itself. It then inspects the stored rows, the Tfiletime
 * ledger, the Texamconf mark record, the examinee folder and the dialogs shown. Failures are
 * forced either by a throwing closing hook or by a trigger that aborts ledger inserts, and the
 * tests check that nothing half-made is left stored.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "answer/question_list_ui.h"
#include "marks/file_comments.h"
#include "marks/file_time_ledger.h"
#include "marks/image_marks.h"
#include "paper/paper_bank.h"
#include "platform/document_properties.h"
#include "services/file_services.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"
#include "support/office_documents.h"
#include "support/paper_fixture_exam.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using prepare::PaperSource;

// Turns a comma-joined list into a set so a shuffled group can be compared without regard to its
// order. A trailing comma is appended so the last item is terminated like the others, e.g. "3,1,2"
// gives {"1","2","3"}.
std::set<std::string> Members(const std::string& list) {
    const auto items = SplitTerminatedList(list + ",", ',');
    return {items.begin(), items.end()};
}

// The Q_no of rows "fiid:Q_no:Fitype" from .. to, joined by ",".
std::string NumbersOf(const std::vector<std::string>& rows, std::size_t from, std::size_t to) {
    std::vector<std::string> numbers;
    for (std::size_t i = from; i < to; ++i) {
        // Token 2 of a row is its question number, e.g. "4:5:1" gives "5". The range is half-open,
        // so from == to joins nothing.
        numbers.push_back(answer::picktoken(rows[i], ":", 2));
    }
    return answer::JoinIdentifiers(numbers);
}

// Lists the fname of every Tfiletime row in query order; an empty result means the ledger was
// never written.
std::vector<std::string> LedgerNames(const std::shared_ptr<db::Connection>& adocon) {
    std::vector<std::string> names;
    db::Query ledger(adocon);
    ledger.Open("select * from Tfiletime");
    for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        names.push_back(ledger.FieldByName("fname").AsString());
    }
    return names;
}

// Keeps the small paper source but replaces its first paper's question numbers, so a test can
// leave out a whole group.
PaperSource WithPaperQuestions(std::vector<int> questions) {
    PaperSource source = SmallPaperSource();
    source.papers[0].questions = std::move(questions);
    return source;
}

// The small paper holds questions 1–3 as required, 4–5 as optional and 6–7 as operation; the rows
// must follow that group order.
TEST(PaperAssembly, NewPaperNumbersRequiredThenOptionalThenOperationWithoutGaps) {
    PaperFixture exam;
    exam.LogIn("1001", "张三", "PW1");
    answer::Texam_form& form = exam.Assemble(7);

    const auto rows = exam.PaperRows();
    ASSERT_EQ(rows.size(), 7U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(answer::picktoken(rows[i], ":", 1), std::to_string(i + 1)) << "fiid without gaps";
        // Fitype follows position: rows 0–2 carry "0", rows 3–4 carry "1" and rows 5–6 carry "2",
        // so the row at i = 3 must be "…:1".
        EXPECT_EQ(answer::picktoken(rows[i], ":", 3), i < 3 ? "0" : i < 5 ? "1" : "2") << rows[i];
    }
    // The rows follow the shuffled lists; the operation questions stay in number order.
    EXPECT_EQ(NumbersOf(rows, 0, 3), form.RequiredList);
    EXPECT_EQ(NumbersOf(rows, 3, 5), form.OptionalList);
    EXPECT_EQ(Members(form.RequiredList), (std::set<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Members(form.OptionalList), (std::set<std::string>{"4", "5"}));
    EXPECT_EQ(form.OperationList, "6,7");
    EXPECT_EQ(NumbersOf(rows, 5, 7), "6,7");
    // The paper list is the three group lists joined in group order, e.g. "2,3,1" + "," + "5,4" +
    // ",6,7".
    EXPECT_EQ(form.PaperQuestionList, form.RequiredList + "," + form.OptionalList + ",6,7");
    EXPECT_TRUE(form.FreshPaper);
    EXPECT_FALSE(form.RequiredRowHidden);
    EXPECT_FALSE(form.OptionalRowHidden);
    EXPECT_EQ(form.GroupTypes, (std::vector<int>{0, 1, 2}));

    // The question table follows the rows.
    ASSERT_EQ(form.QuestionTable.size(), 7U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::to_string(form.QuestionTable[i].Q_no), answer::picktoken(rows[i], ":", 2));
    }
    EXPECT_EQ(form.OperationCount, 2);
    const auto single = std::find_if(form.QuestionTable.begin(), form.QuestionTable.end(),
                                     [](const answer::PaperEntry& e) { return e.Q_no == 1; });
    EXPECT_EQ(single->Q_txt, "Single?");
    EXPECT_EQ(single->Sel_list, "A|B|C|D");
    EXPECT_EQ(single->Sbtype_no, "02");

    // The examinee folder holds the marked material, and the ledger its write times.
    EXPECT_EQ(exam.applicationClosings, 1);
    // The mark line for ticket number plus name is appended after the file's original "hello\r\n".
    EXPECT_EQ(ReadFile(exam.StudentDir() / "notes.txt"), "hello\r\n" + marks::AppendedMarkLine("1001张三"));
    EXPECT_EQ(ReadFile(exam.StudentDir() / "sub" / "a.txt"), "a");
    auto adocon = exam.startup.sessionDb->adocon();
    // The ledger has one row per file of the session's paper file list, in the same order.
    EXPECT_EQ(LedgerNames(adocon), SplitTerminatedList(exam.session().PaperFileList));
    db::Query row(adocon);
    row.Open("select * from Texamconf");
    // The info field holds the mark list enciphered with the session key, and it is trimmed after
    // decryption before it is compared.
    EXPECT_EQ(TrimLowChars(AesDecryptText(row.FieldByName("info").AsString(), TextCipherKey, 0)),
              "notes.txt|");
    EXPECT_EQ(exam.session().MaskFileList, "notes.txt|");

    // The control database file must be gone once assembly has finished.
    EXPECT_FALSE(fs::exists(app::ControlDbPath(exam.session())))
        << "the paper bank is deleted after assembly";
    EXPECT_TRUE(exam.startup.dialogs.shown().empty());
    EXPECT_FALSE(form.CloseRequested());
}

TEST(PaperAssembly, GroupsAreShuffledAnewForEveryNewPaper) {
    PaperFixture exam;
    std::set<std::string> orders;
    // Each pass logs in again so that Assemble builds a new paper with that seed. The test fails
    // only if all twelve seeds give the same required order.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        exam.LogIn("1001", "张三", "PW1");
        orders.insert(exam.Assemble(seed).RequiredList);
    }
    EXPECT_GT(orders.size(), 1U);
}

// The paper is stored only once its examinee folder is ready: a failure on the way (applications that
// cannot be closed, a ledger the database refuses) leaves no stored paper, ledger or mark list that a
// restart would resume without its materials; the next assembly starts afresh. A new paper's folder
// holds nothing of the previous examinee, and the ledger holds the marked files' write times.
TEST(PaperAssembly, APaperIsStoredOnlyOnceItsFolderIsReady) {
    // Each case makes one step fail: either the closing hook throws, or the database rejects
    // ledger inserts.
    const struct {
        const char* name;
        const char* refusal;  // a statement that makes the database refuse a step, if any
        bool closingFails;
    } cases[] = {
        {"applications cannot be closed", nullptr, true},
        {"the ledger is refused",
         "create trigger refuse before insert on Tfiletime begin select raise(abort, 'disk full'); end",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaperFixture exam;
        exam.LogIn("1001", "张三", "PW1");
        auto adocon = exam.startup.sessionDb->adocon();
        if (c.refusal != nullptr) {
            // The trigger aborts every insert into Tfiletime, so writing the ledger fails partway
            // through assembly.
            adocon->Execute(c.refusal);
        }
        const auto failing = [&] {
            if (c.closingFails) {
                throw std::runtime_error("the word processor cannot be ended");
            }
        };
        // The failure must propagate out of Assemble rather than being swallowed.
        EXPECT_ANY_THROW(exam.Assemble(1, failing));
        // Nothing may be left behind: no paper rows, no ledger rows, and a null mark record.
        EXPECT_TRUE(exam.PaperRows().empty());
        EXPECT_TRUE(LedgerNames(adocon).empty());
        db::Query row(adocon);
        row.Open("select * from Texamconf");
        EXPECT_TRUE(row.FieldByName("info").IsNull());

        if (c.refusal != nullptr) {
            // The trigger is dropped so that the second assembly in the same session can succeed.
            adocon->Execute("drop trigger refuse");
        }
        // A file planted in the folder shows whether a fresh paper empties the folder first.
        WriteFile(exam.StudentDir() / "previous examinee.txt", "not mine");
        answer::Texam_form& form = exam.Assemble(1);
        EXPECT_TRUE(form.FreshPaper);
        EXPECT_EQ(exam.PaperRows().size(), 7U);
        EXPECT_FALSE(fs::exists(exam.StudentDir() / "previous examinee.txt"));
        db::Query ledger(adocon);
        ledger.Open("select * from Tfiletime where fname='notes.txt'");
        ASSERT_FALSE(ledger.Eof());
        EXPECT_EQ(ledger.FieldByName("initime").AsDateTime(), FileWriteTime(exam.StudentDir() / "notes.txt"));
        // The file differs from its original text, so the ledger time checked above is the time
        // after marking.
        EXPECT_NE(ReadFile(exam.StudentDir() / "notes.txt"), "hello\r\n") << "the ledger follows the mark";
    }
}

// The window's own random source is seeded from the clock: two real assemblies of one paper differ.
TEST(PaperAssembly, TheProductionShuffleDiffersFromAssemblyToAssembly) {
    PaperFixture exam;
    std::set<std::string> orders;
    // Up to twelve window builds; the loop stops as soon as two different orders have been seen.
    for (int i = 0; i < 12 && orders.size() < 2; ++i) {
        exam.LogIn("1001", "张三", "PW1");
        answer::AssemblyServices services;
        // Only the closing step is replaced, by a no-op, so the window keeps its own random
        // source.
        services.closeApplications = [] {};
        answer::Texam_form form(*exam.context, *exam.bar, services);
        orders.insert(form.RequiredList + "/" + form.OptionalList);
    }
    // Exactly two orders are expected because the loop stops once the second one appears.
    EXPECT_EQ(orders.size(), 2U);
}

// With the window's own services, the office programs that may hold the previous examinee's files open
// are ended before the examinee folder is emptied (here a stand-in named as the office suite's program;
// the context lets the client end only that one).
TEST(PaperAssembly, OfficeProgramsAreEndedBeforeTheFolderIsEmptied) {
    PaperFixture exam;
    exam.LogIn("1001", "张三", "PW1");
    const fs::path previous = exam.StudentDir() / "previous examinee.doc";
    WriteFile(previous, "not mine");
    TempDir programs;
    const fs::path office = programs / "soffice.bin";
    // A copy of the sleep program under that file name gives the client a running process it can
    // find by name.
    fs::copy_file("/bin/sleep", office);
    const char* argv[] = {office.c_str(), "60", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, office.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    bool fileThereWhenEnded = false;
    app::AppContext context = *exam.context;
    // Only the spawned child may be ended. At that moment the callback records whether the planted
    // file still exists, which proves that programs are ended before the folder is emptied.
    context.mayEndProcess = [&](int pid) {
        if (pid != child) {
            return false;
        }
        fileThereWhenEnded = fs::exists(previous);
        return true;
    };
    // Without a services argument the window uses its own closing and random services.
    answer::Texam_form form(context, *exam.bar);

    int status = 0;
    // Blocks until the child exits; it must have been killed by SIGKILL rather than finishing its
    // 60-second sleep.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(fileThereWhenEnded);
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_TRUE(fs::exists(exam.StudentDir() / "notes.txt"));
}

TEST(PaperAssembly, ResumedPaperKeepsOrderAnswersAndFolder) {
    PaperFixture exam;
    exam.LogIn("1001", "张三", "PW1");
    exam.Assemble(3);
    const auto rows = exam.PaperRows();
    // Marks the first row as answered with "B" directly in Tresults, as an examinee would have
    // before the restart.
    exam.startup.sessionDb->adocon()->Execute("update Tresults set Done_s='1', stu_ans='B' where fiid=1");
    WriteFile(exam.StudentDir() / "mine.txt", "my work");
    const std::string notes = ReadFile(exam.StudentDir() / "notes.txt");

    exam.Restart();
    // A different seed, 99, must not change the resumed rows, because resuming does not shuffle.
    answer::Texam_form& form = exam.Assemble(99);

    EXPECT_FALSE(form.FreshPaper);
    EXPECT_EQ(exam.PaperRows(), rows);
    ASSERT_EQ(form.QuestionTable.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::to_string(form.QuestionTable[i].Q_no), answer::picktoken(rows[i], ":", 2));
    }
    EXPECT_EQ(Members(form.RequiredList), Members(NumbersOf(rows, 0, 3)));
    form.Table1->First();
    EXPECT_EQ(form.Table1->FieldByName("stu_ans").AsString(), "B");
    EXPECT_EQ(form.RequiredAnswered, 1);
    // The expected count is written as (3 − 1) + (1 − 0) = 3; the one recorded required answer is
    // taken off.
    EXPECT_EQ(exam.session().RemainingCount, (3 - 1) + (1 - 0));

    // The count stays at the 1 from the first assembly.
    EXPECT_EQ(exam.applicationClosings, 1) << "no applications closed for a resumed paper";
    EXPECT_EQ(ReadFile(exam.StudentDir() / "mine.txt"), "my work");
    EXPECT_EQ(ReadFile(exam.StudentDir() / "notes.txt"), notes) << "no second mark";
    EXPECT_EQ(LedgerNames(exam.startup.sessionDb->adocon()).size(),
              SplitTerminatedList(exam.session().PaperFileList).size());
    EXPECT_FALSE(fs::exists(app::ControlDbPath(exam.session())));
}

TEST(PaperAssembly, PaperWithoutAGroup) {
    struct Case {
        const char* what;
        std::vector<int> questions;
        std::vector<std::string> fitypes;
        bool optionalHidden;
        std::vector<int> groups;
        int operationCount;
    } cases[] = {
        {"no optional questions", {1, 2, 3, 6, 7}, {"0", "0", "0", "2", "2"}, true, {0, 2}, 2},
        {"no operation questions", {1, 2, 3, 4, 5}, {"0", "0", "0", "1", "1"}, false, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        PaperFixture exam(WithPaperQuestions(c.questions));
        exam.LogIn("1001", "张三", "PW1");
        answer::Texam_form& form = exam.Assemble(5);
        const auto rows = exam.PaperRows();
        ASSERT_EQ(rows.size(), c.fitypes.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each row must read exactly "fiid:Q_no:Fitype", with fiid = i + 1 and the Fitype the
            // case lists.
            EXPECT_EQ(rows[i],
                      std::to_string(i + 1) + ":" + answer::picktoken(rows[i], ":", 2) + ":" + c.fitypes[i])
                << c.what;
        }
        EXPECT_EQ(form.OptionalRowHidden, c.optionalHidden) << c.what;
        EXPECT_EQ(form.GroupTypes, c.groups) << c.what;
        EXPECT_EQ(form.OperationCount, c.operationCount) << c.what;
        EXPECT_EQ(form.PaperQuestionList, NumbersOf(rows, 0, rows.size())) << c.what;
        EXPECT_EQ(form.QuestionTable.size(), rows.size()) << c.what;
        EXPECT_TRUE(exam.startup.dialogs.shown().empty()) << c.what;
    }
}

TEST(PaperAssembly, EncipheredTextsAreShownTrimmedPlainOnesAsStored) {
    for (int encrypt : {0, 1}) {
        PaperSource source = SmallPaperSource(encrypt);
        // Leading spaces and a trailing CRLF reveal whether the text was trimmed.
        source.questions[0].text = "  Single?\r\n";
        source.questions[0].options = {" A", "B "};
        PaperFixture exam(source);
        exam.LogIn("1001", "张三", "PW1");
        answer::Texam_form& form = exam.Assemble(1);
        const auto single = std::find_if(form.QuestionTable.begin(), form.QuestionTable.end(),
                                         [](const answer::PaperEntry& e) { return e.Q_no == 1; });
        ASSERT_NE(single, form.QuestionTable.end());
        // Enciphered banks yield trimmed text, while plain banks keep the stored text byte for
        // byte.
        EXPECT_EQ(single->Q_txt, encrypt == 1 ? "Single?" : "  Single?\r\n");
        EXPECT_EQ(single->Sel_list, encrypt == 1 ? "A|B" : " A|B ");
    }
}

TEST(PaperAssembly, NewPaperReplacesThePreviousExamineesMarkList) {
    PaperSource source = SmallPaperSource();
    // An empty mark list leaves the material unmarked.
    source.materials[0].markList.clear();
    PaperFixture exam(source);
    // Stores a previous mark list before the new examinee logs in.
    marks::addMaskRec(exam.startup.sessionDb->adocon(), exam.session().TextCipherKey, "old.txt|");
    exam.LogIn("1002", "李四", "PW1");
    exam.Assemble(1);
    EXPECT_EQ(ReadFile(exam.StudentDir() / "notes.txt"), "hello\r\n") << "nothing to mark";

    exam.Restart();
    // After a restart the mark list is empty, so the new paper replaced the old record instead of
    // keeping it.
    EXPECT_EQ(exam.session().MaskFileList, "");
}

// A paper drawn from the question bank: the material follows the drawn operation questions, and a
// resumed paper takes its file list back from the ledger.
TEST(PaperAssembly, DrawnPaperTakesMaterialOfItsOperationQuestions) {
    PaperSource source = SmallPaperSource();
    // Method "2" makes the paper come from a draw instead of the fixed question list cleared
    // below.
    source.exam.method = "2";
    source.materials.pop_back();  // one material row per operation question
    source.papers[0].questions.clear();
    // Modules by question index: the first three are in module 1, the next two in module 2, one in
    // module 3 and one in module 4.
    const int modules[] = {1, 1, 1, 2, 2, 3, 4};
    for (std::size_t i = 0; i < source.questions.size(); ++i) {
        source.questions[i].module = modules[i];
    }
    source.draw.present = true;
    source.draw.required = 2;
    source.draw.optional = 1;
    // Two slots on module 3, which holds one question: the paper holds it once. No slot on module 4.
    source.draw.slotModules = {1, 1, 2, 3, 3};
    PaperFixture exam(source);
    exam.LogIn("1001", "张三", "PW1");
    answer::Texam_form& form = exam.Assemble(11);

    const auto rows = exam.PaperRows();
    EXPECT_EQ(form.OperationList, "6");
    EXPECT_EQ(answer::picktoken(rows.back(), ":", 2), "6");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& r) { return answer::picktoken(r, ":", 2) == "6"; }),
              1);
    // The required count comes from the draw settings, 2, not from the material.
    EXPECT_EQ(exam.session().RequiredCount, 2);
    EXPECT_EQ(exam.session().PaperFileList, "notes.txt|");
    EXPECT_TRUE(fs::exists(exam.StudentDir() / "notes.txt"));
    // b.txt comes with a question that was not drawn, so it must not be copied.
    EXPECT_FALSE(fs::exists(exam.StudentDir() / "b.txt")) << "material of an undrawn question";

    exam.Restart();
    // On resume, the file list is rebuilt from the ledger, so it matches the drawn paper.
    answer::Texam_form& resumed = exam.Assemble(12);
    EXPECT_FALSE(resumed.FreshPaper);
    EXPECT_EQ(exam.PaperRows(), rows);
    EXPECT_EQ(exam.session().PaperFileList, "notes.txt|");
}

// A paper with property marks hands out its documents carrying the ticket number; files that are not
// documents stay as they are, and the ledger records the documents as marked.
TEST(PaperAssembly, PropertyMarkPaperMarksItsDocuments) {
    PaperSource source = SmallPaperSource();
    // Paper type "1" selects property marks instead of appended mark lines.
    source.exam.paperType = "1";
    TempDir made;
    WriteWordPackage(made / "report.docx", true);
    source.materials[1].members.push_back({"report.docx", ReadFile(made / "report.docx")});
    PaperFixture exam(source);
    exam.LogIn("1001", "张三", "PW1");
    exam.Assemble(3);

    const fs::path report = exam.StudentDir() / "report.docx";
    // The document's property carries the ticket number "1001".
    EXPECT_EQ(marks::GetFinfo(platform::SystemDocumentProperties(), report), "1001");
    EXPECT_EQ(ReadFile(exam.StudentDir() / "b.txt"), "b");
    db::Query ledger(exam.startup.sessionDb->adocon());
    ledger.Open("select * from Tfiletime where fname='report.docx'");
    ASSERT_FALSE(ledger.Eof());
    // The stored time is compared through WriteTimeUnchanged with the file's current write time.
    EXPECT_TRUE(marks::WriteTimeUnchanged(ledger.FieldByName("initime").AsVariant(), FileWriteTime(report)))
        << "the ledger holds the time of the marked document";
}

// A mark that cannot be written must not keep the examinee from starting: the other files are marked,
// the window is made, and the examinee is told once which file carries no mark.
TEST(PaperAssembly, FileThatCannotBeMarkedIsReportedOnceAndAssemblyGoesOn) {
    PaperSource source = SmallPaperSource();
    // The first entry points outside the examinee folder; the second is an ordinary file.
    source.materials[0].markList = "../escape.txt|notes.txt|";
    PaperFixture exam(source);
    exam.LogIn("1001", "张三", "PW1");
    answer::Texam_form& form = exam.Assemble(2);

    EXPECT_EQ(form.QuestionTable.size(), 7U);
    EXPECT_EQ(ReadFile(exam.StudentDir() / "notes.txt"), "hello\r\n" + marks::AppendedMarkLine("1001张三"));
    // Nothing may be written next to the folder.
    EXPECT_FALSE(fs::exists(exam.StudentDir().parent_path() / "escape.txt"));
    const auto& shown = exam.startup.dialogs.shown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].caption, "文件错误");
    EXPECT_NE(shown[0].text.find("../escape.txt"), std::string::npos) << shown[0].text;
    // Only the failed entry is named; notes.txt followed by a full-width parenthesis must not
    // appear in the text.
    EXPECT_EQ(shown[0].text.find("notes.txt（"), std::string::npos) << shown[0].text;
    EXPECT_FALSE(LedgerNames(exam.startup.sessionDb->adocon()).empty());
    EXPECT_FALSE(form.CloseRequested());
}

TEST(PaperAssembly, PaperBankGoneBeforeTheFolderIsPreparedEndsTheProgram) {
    PaperFixture exam;
    exam.LogIn("1001", "张三", "PW1");
    answer::AssemblyServices services;
    services.random = answer::SeededRandom(1);
    // Deleting the control database inside the closing hook makes the bank vanish after programs
    // are closed but before the folder is filled.
    services.closeApplications = [&] { fs::remove(app::ControlDbPath(exam.session())); };
    answer::Texam_form form(*exam.context, *exam.bar, services);

    const auto& shown = exam.startup.dialogs.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, "无试卷库！请重新启动考试系统。");
    EXPECT_EQ(shown[0].caption, "输入错误");
    EXPECT_EQ(shown[0].icon, platform::DialogIcon::Error);
    EXPECT_TRUE(exam.bar->TerminateRequested());
    EXPECT_FALSE(fs::exists(exam.StudentDir() / "notes.txt"));
}

// A question that cannot be loaded keeps its place in the paper and says so when it is chosen; the rest
// of the paper is answered as usual.
TEST(PaperAssembly, AQuestionMissingFromThePaperBankLeavesTheRestUsable) {
    PaperFixture exam;
    exam.LogIn("1001", "张三", "PW1");
    exam.Assemble(1);
    // Adds an eighth row for question 999, which is absent from the bank, so that the restart
    // resumes it.
    exam.startup.sessionDb->adocon()->Execute("insert into Tresults (fiid, Q_no, Fitype) values (8, 999, 0)");
    exam.Restart();
    answer::Texam_form& form = exam.Assemble(1);

    EXPECT_TRUE(exam.startup.dialogs.shown().empty());
    EXPECT_FALSE(form.CloseRequested());
    EXPECT_FALSE(fs::exists(app::ControlDbPath(exam.session())));
    // The broken question keeps its place as entry 8, with a load error naming its number.
    ASSERT_EQ(form.QuestionTable.size(), 8U);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(form.QuestionTable[i].LoadError, "") << i;
    }
    EXPECT_EQ(form.QuestionTable[7].Q_no, 999);
    EXPECT_NE(form.QuestionTable[7].LoadError.find("999"), std::string::npos);

    form.show();
    ASSERT_EQ(form.CurrentGroup, "必答题");
    form.ListView1->setCurrentRow(form.ListView1->RowOfQuestion(999));
    // Choosing the broken question shows the error text and no answer widgets.
    EXPECT_TRUE(form.tgMemo1->toPlainText().endsWith(QStringLiteral(". 试卷数据错误,请与监考联系")))
        << form.tgMemo1->toPlainText().toStdString();
    EXPECT_TRUE(form.OptionRadios.empty() && form.OptionChecks.empty() && form.BlankBoxes.empty());
    // Choosing question 1 afterwards shows its four options, so the rest of the paper stays
    // answerable.
    form.ListView1->setCurrentRow(form.ListView1->RowOfQuestion(1));
    EXPECT_EQ(form.CurrentQNo, 1);
    EXPECT_EQ(form.OptionRadios.size(), 4U);
}

}  // namespace
}  // namespace vantrel::test

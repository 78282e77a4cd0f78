/*
 * Assembles the examinee's paper in the answer database from the paper bank and sets up the
 * examinee folder. ReadStoredPaper tells whether Tresults already holds a paper; GroupStatement
 * and ReadPaperGroups turn that into the three group lists. AssembleNewPaper then prepares the
 * folder through PrepareExamineeFolder and WriteMaterialFiles, and stores the rows with
 * StorePaperRows, all in one transaction. Later, ReadGroupTypes, loadpaper and CountAnswered read
 * the stored paper back for the window. The session carries state between the steps:
 * PaperFileList, MaskFileList, the cipher key and the paper bank connection.
 */
#include "answer/paper_assembly.h"

#include <filesystem>
#include <system_error>

#include "answer/transaction_scope.h"
#include "db/db_error.h"
#include "marks/file_comments.h"
#include "marks/file_time_ledger.h"
#include "paper/paper_bank.h"
#include "services/service_error.h"
#include "services/shell_file_op.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"

namespace vantrel::answer {

namespace fs = std::filesystem;

namespace {

// Going through AsInteger means a non-numeric value never reaches statement text as it stands.
std::string NumberText(const db::Field& field) {
    return std::to_string(field.AsInteger());
}

// Inserts the rows of one group, fiid counting on from base.
void InsertGroupRows(db::Connection& adocon, const std::vector<std::string>& identifiers, int fitype,
                     int base) {
    // The counter is incremented before use, so the first row gets base + 1. With base 0 and three
    // identifiers, fiid runs 1, 2, 3.
    int fiid = base;
    for (const std::string& identifier : identifiers) {
        adocon.Execute(
            "insert into Tresults (fiid, Q_no, Fitype) values (?, ?, ?)",
            db::Params{std::int64_t{++fiid}, std::int64_t{std::stoll(identifier)}, std::int64_t{fitype}});
    }
}

std::string MaterialStatement(const app::ExamSession& session, const std::string& operationList) {
    const std::string columns = "select fiid, filelist, Mfiles from Texamfiles";
    // For HdMethod "0" and "1", the materials are chosen by exam number and operationList is not
    // used.
    if (session.HdMethod == "1" || session.HdMethod == "0") {
        return columns + " where Exam_no=" + std::to_string(session.ExamNo);
    }
    if (!operationList.empty()) {
        return columns + " where Q_no in (" + operationList + ")";
    }
    // The condition is never true, so no material rows are read and no files are written.
    return columns + " where 1<>1";
}

// A stored question text as the examinee reads it.
std::string Deciphered(const std::string& stored, const app::ExamSession& session) {
    return DecipherStoredText(stored, session.TextCipherKey);
}

}  // namespace

// Eof right after Open means the table has no rows, so the paper is fresh and ResumedList stays
// empty.
StoredPaper ReadStoredPaper(const std::shared_ptr<db::Connection>& adocon) {
    db::Query rows(adocon);
    rows.Open("select Q_no from Tresults");
    StoredPaper stored;
    stored.FreshPaper = rows.Eof();
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // Example: stored rows 12, 7, 30 give "12,7,30".
        stored.ResumedList += (stored.ResumedList.empty() ? "" : ",") + NumberText(rows.FieldByName("Q_no"));
    }
    return stored;
}

// Every name, the last one included, ends in "|". Two ledger rows "a.doc" and "b.xls" give
// "a.doc|b.xls|".
std::string loadfiletimelist(const std::shared_ptr<db::Connection>& adocon) {
    db::Query ledger(adocon);
    ledger.Open("select * from Tfiletime");
    std::string list;
    for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        list += TrimLowChars(ledger.FieldByName("fname").AsString()) + "|";
    }
    return list;
}

// Example: fitype 1 of a fresh paper for exam 7 gives "select Q_no from Texampapers where Fitype=1
// and Q_no in (select Q_no from TpaperqesNo where exam_no=7)".
std::string GroupStatement(int fitype, const StoredPaper& stored, int examNo) {
    std::string statement =
        "select Q_no from Texampapers where Fitype=" + std::to_string(fitype) + " and Q_no in (";
    if (stored.FreshPaper) {
        statement += "select Q_no from TpaperqesNo where exam_no=" + std::to_string(examNo) + ")";
    } else {
        statement += stored.ResumedList + ")";
    }
    // Only the operation group is ordered here; the other two groups are shuffled by the caller,
    // so their order in the statement does not matter.
    if (fitype == 2) {
        statement += " order by Q_no asc,Sbtype_no";
    }
    return statement;
}

PaperGroups ReadPaperGroups(app::ExamSession& session, const StoredPaper& stored,
                            const RandomSource& random) {
    // All three queries run on the same paper bank connection.
    auto bank = session.PaperBank->Get();
    const std::vector<std::string> required =
        shufflelist(bank, GroupStatement(0, stored, session.ExamNo), random);
    const std::vector<std::string> optional =
        shufflelist(bank, GroupStatement(1, stored, session.ExamNo), random);
    std::vector<std::string> operation;
    {
        db::Query rows(bank);
        // Operation questions are read in statement order and are not shuffled.
        rows.Open(GroupStatement(2, stored, session.ExamNo));
        for (rows.First(); !rows.Eof(); rows.Next()) {
            operation.push_back(NumberText(rows.FieldByName("Q_no")));
        }
    }

    PaperGroups groups;
    groups.RequiredList = JoinIdentifiers(required);
    groups.OptionalList = JoinIdentifiers(optional);
    groups.OperationList = JoinIdentifiers(operation);
    // The hidden flags follow the read groups, so a group without questions gets no row in the
    // window.
    groups.RequiredRowHidden = required.empty();
    groups.OptionalRowHidden = optional.empty();
    return groups;
}

void StorePaperRows(db::Connection& adocon, const PaperGroups& groups) {
    // A "," is appended so that the last identifier also ends in a separator, as
    // SplitTerminatedList expects.
    const std::vector<std::string> required = SplitTerminatedList(groups.RequiredList + ",", ',');
    const std::vector<std::string> optional = SplitTerminatedList(groups.OptionalList + ",", ',');
    const std::vector<std::string> operation = SplitTerminatedList(groups.OperationList + ",", ',');
    InsertGroupRows(adocon, required, 0, 0);
    // Each group's fiid goes on from where the previous one ended. With 3 required and 2 optional
    // questions, required get fiid 1 to 3, optional 4 and 5, and operation starts at 6.
    InsertGroupRows(adocon, optional, 1, static_cast<int>(required.size()));
    InsertGroupRows(adocon, operation, 2, static_cast<int>(required.size() + optional.size()));
}

std::string JoinPaperQuestionList(const std::string& requiredList, const std::string& optionalList,
                                  const std::string& operationList) {
    std::string list;
    // Empty groups are skipped, so no empty piece appears between commas. Example: "1,2", "" and
    // "9" give "1,2,9".
    for (const std::string* group : {&requiredList, &optionalList, &operationList}) {
        if (!group->empty()) {
            list += (list.empty() ? "" : ",") + *group;
        }
    }
    return list;
}

MaterialLists WriteMaterialFiles(app::ExamSession& session, const std::string& operationList) {
    // The rows are read without their contents; ex_files reads one file's content at a time.
    db::Query rows(session.PaperBank->Get());
    rows.Open(MaterialStatement(session, operationList));
    MaterialLists lists;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // Each file is written before its row's lists are appended; a failure raises and leaves
        // the lists unreturned.
        app::ex_files(session, NumberText(rows.FieldByName("fiid")), true);
        // The row texts are concatenated without a separator added in between.
        lists.FileList += TrimLowChars(rows.FieldByName("filelist").AsString());
        lists.MaskList += TrimLowChars(rows.FieldByName("Mfiles").AsString());
    }
    return lists;
}

FolderPreparation PrepareExamineeFolder(app::ExamSession& session,
                                        const std::shared_ptr<db::Connection>& adocon,
                                        const std::string& operationList,
                                        const std::function<void()>& closeApplications,
                                        platform::DocumentProperties& documentProperties) {
    // The callback is optional; an empty function is skipped.
    if (closeApplications) {
        closeApplications();
    }
    // Without a folder name the pattern would name the root of the file system.
    std::error_code error;
    if (!session.StudentDir.empty() && fs::is_directory(session.StudentDir, error)) {
        try {
            // The delete runs on the folder's "*.*" pattern; a ServiceError from it does not stop
            // the preparation.
            ShellFileOp((fs::path(session.StudentDir) / "*.*").string(), "", FileOpDelete);
        } catch (const ServiceError&) {
            // what cannot be deleted is overwritten by the material files or stays beside them
        }
    }

    FolderPreparation outcome;
    // This check comes after the folder is emptied: when the paper bank is missing, the folder is
    // left empty and no material is written.
    if (!fs::exists(app::ControlDbPath(session), error)) {
        outcome.PaperBankMissing = true;
        return outcome;
    }
    const MaterialLists lists = WriteMaterialFiles(session, operationList);
    // Only papers drawn by question (HdMethod "2") take their file list from the material rows.
    // For the others, PaperFileList keeps the value it already had in the session.
    if (session.HdMethod == "2") {
        session.PaperFileList = lists.FileList;
    }
    session.MaskFileList = TrimLowChars(lists.MaskList);
    if (!session.MaskFileList.empty()) {
        // Marking runs only for a non-empty list; the files it could not mark are returned to the
        // caller.
        outcome.UnmarkedFiles = marks::addMask(session, session.MaskFileList, session.StudentDir);
    }
    // Stored also when empty: the session row is reused from examinee to examinee, and a restart must not
    // take the previous examinee's list for this paper's.
    marks::addMaskRec(adocon, session.TextCipherKey, session.MaskFileList);
    if (!session.PaperFileList.empty()) {
        if (session.PaperType == "1") {
            // Comment properties are added only for PaperType "1"; the ledger times below are
            // recorded for every paper with files.
            marks::addfileComments(documentProperties, session, session.PaperFileList, session.StudentDir);
        }
        marks::addfilestime(adocon, session.PaperFileList, session.StudentDir);
    }
    return outcome;
}

FolderPreparation AssembleNewPaper(app::ExamSession& session, const std::shared_ptr<db::Connection>& adocon,
                                   const PaperGroups& groups, const std::function<void()>& closeApplications,
                                   platform::DocumentProperties& documentProperties) {
    // Everything PrepareExamineeFolder writes to adocon, and the rows below, share this
    // transaction.
    TransactionScope transaction(*adocon);
    FolderPreparation outcome =
        PrepareExamineeFolder(session, adocon, groups.OperationList, closeApplications, documentProperties);
    if (outcome.PaperBankMissing) {
        return outcome;  // rolled back: the restart the examinee is sent to assembles afresh
    }
    // The rows are inserted only after the folder is ready, and the commit is the last step, so a
    // throw from either one leaves nothing committed.
    StorePaperRows(*adocon, groups);
    transaction.Commit();
    return outcome;
}

std::vector<int> ReadGroupTypes(app::ExamSession& session, const std::string& paperQuestionList) {
    db::Query rows(session.PaperBank->Get());
    // Ordered, so the group buttons always come in group order.
    rows.Open("select distinct Fitype from texampapers where Q_no in (" +
              (paperQuestionList.empty() ? std::string("-1") : paperQuestionList) + ") order by Fitype");
    std::vector<int> types;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        types.push_back(rows.FieldByName("Fitype").AsInteger());
    }
    return types;
}

namespace {

// One question of the paper bank (opened on the paper's questions) with its texts and picture.
PaperEntry LoadQuestion(app::ExamSession& session, db::Query& bank, std::int64_t number) {
    // A missing question raises here; loadpaper catches it and keeps a placeholder in the
    // question's place.
    if (!bank.Locate("Q_no", number)) {
        throw db::DbError("question " + std::to_string(number) + " of the paper is not in the paper bank");
    }
    PaperEntry entry;
    entry.Q_no = bank.FieldByName("Q_no").AsInteger();
    entry.Fitype = bank.FieldByName("Fitype").AsInteger();
    entry.Sbtype_no = bank.FieldByName("Sbtype_no").AsString();
    entry.Fino = bank.FieldByName("Fino").AsInteger();
    entry.haveimage = bank.FieldByName("haveimage").AsString();
    // With EncryptFlag 1, both texts are deciphered with the session's key. For any other value
    // they are taken as stored.
    if (session.EncryptFlag == 1) {
        // A text that cannot be deciphered stays empty, and so do the options after it.
        try {
            entry.Q_txt = Deciphered(bank.FieldByName("Q_txt").AsString(), session);
            entry.Sel_list = Deciphered(bank.FieldByName("Sel_list").AsString(), session);
        } catch (const ServiceError&) {
        }
    } else {
        entry.Q_txt = bank.FieldByName("Q_txt").AsString();
        entry.Sel_list = bank.FieldByName("Sel_list").AsString();
    }
    // The picture is written for haveimage "1" only; a failure here also reaches loadpaper's
    // catch.
    if (entry.haveimage == "1") {
        app::ex_images(session, std::to_string(entry.Q_no));
    }
    return entry;
}

}  // namespace

LoadedPaper loadpaper(app::ExamSession& session, db::Query& table1, const std::string& paperQuestionList) {
    // An empty list would make an invalid "in ()" statement, so the error is raised before any
    // query.
    if (paperQuestionList.empty()) {
        throw db::DbError("the paper holds no question (exam number " + std::to_string(session.ExamNo) + ")");
    }
    db::Query bank(session.PaperBank->Get());
    // The bank is opened once on all of the paper's questions; LoadQuestion then locates each one
    // in this result.
    bank.Open("select * from texampapers where Q_no in (" + paperQuestionList + ")");

    LoadedPaper paper;
    paper.Entries.reserve(static_cast<std::size_t>(table1.RecordCount()));
    for (table1.First(); !table1.Eof(); table1.Next()) {
        PaperEntry entry;
        try {
            entry = LoadQuestion(session, bank, table1.FieldByName("Q_no").AsInteger());
        } catch (const std::exception& error) {
            entry = PaperEntry{};
            entry.Q_no = table1.FieldByName("Q_no").AsInteger();
            entry.Fitype = table1.FieldByName("Fitype").AsInteger();
            entry.LoadError = error.what();
        }
        // Placeholders are counted too, because their Fitype comes from Tresults.
        if (entry.Fitype == 2) {
            ++paper.OperationCount;
        }
        paper.Entries.push_back(std::move(entry));
    }
    // table1 is rewound, so the caller starts again at the first row.
    table1.First();
    return paper;
}

int CountAnswered(const std::shared_ptr<db::Connection>& adocon, const std::string& groupList) {
    // An empty list returns 0 without a query, avoiding an invalid "in ()" statement.
    if (groupList.empty()) {
        return 0;
    }
    db::Query count(adocon);
    count.Open("select count(*) as mq from Tresults where Q_no in (" + groupList + ") and Done_s='1'");
    // A count query normally returns one row; the Eof guard gives 0 when it returns none.
    return count.Eof() ? 0 : count.FieldByName("mq").AsInteger();
}

}  // namespace vantrel::answer

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "answer/paper_draw.h"
#include "answer/paper_entry.h"
#include "db/connection.h"
#include "db/query.h"
#include "marks/image_marks.h"
#include "platform/document_properties.h"
#include "session/exam_session.h"

namespace vantrel::answer {

// The steps of assembling the examinee's paper that need no window, in the order the answer window runs
// them. Statements are built only from numbers read back as numbers, never from text of the paper bank.

// What the answer database already holds of the paper.
struct StoredPaper {
    bool FreshPaper = true;   // no Tresults row yet
    std::string ResumedList;  // the stored rows' Q_no, in the order read, joined by ","
};
StoredPaper ReadStoredPaper(const std::shared_ptr<db::Connection>& adocon);

// The ledger's file names, each followed by "|" (the material list of a resumed paper drawn by operation
// questions).
std::string loadfiletimelist(const std::shared_ptr<db::Connection>& adocon);

// The statement selecting the questions of a group (0 required, 1 optional, 2 operation, which is ordered
// by Q_no and type) of the paper: the exam's stored paper for a new one, the resumed rows otherwise.
std::string GroupStatement(int fitype, const StoredPaper& stored, int examNo);

// The group lists of the paper.
struct PaperGroups {
    std::string RequiredList;        // shuffled, joined by ","
    std::string OptionalList;        // shuffled, joined by ","
    std::string OperationList;       // by Q_no, then type
    bool RequiredRowHidden = false;  // the group has no question
    bool OptionalRowHidden = false;
};

// Reads the groups of the paper: for a new paper the required and optional questions shuffled, the
// operation ones by Q_no; for a stored paper its questions. Writes nothing.
PaperGroups ReadPaperGroups(app::ExamSession& session, const StoredPaper& stored, const RandomSource& random);

// Inserts the Tresults rows of a new paper: the required questions in list order with fiid 1.., then the
// optional ones, then the operation ones, fiid without gaps. Runs inside the caller's transaction.
void StorePaperRows(db::Connection& adocon, const PaperGroups& groups);

// The non-empty group lists, in group order, joined by ",".
std::string JoinPaperQuestionList(const std::string& requiredList, const std::string& optionalList,
                                  const std::string& operationList);

// The material rows' file and mark lists, trimmed and concatenated in row order.
struct MaterialLists {
    std::string FileList;
    std::string MaskList;
};
// Writes the material files of the paper into the examinee folder: the exam's rows for stored papers
// (HdMethod "0" and "1"), the operation questions' rows for papers drawn by question. Raises when a file
// cannot be written or unpacked.
MaterialLists WriteMaterialFiles(app::ExamSession& session, const std::string& operationList);

// The outcome of preparing the examinee folder.
struct FolderPreparation {
    bool PaperBankMissing = false;                   // nothing was written; the client has to restart
    std::vector<marks::UnmarkedFile> UnmarkedFiles;  // material files that carry no mark
};

// Prepares the examinee folder of a new paper: closes the applications (closeApplications), empties the
// folder (a failure is ignored), writes the material files, marks them (property marks through
// documentProperties), stores the mark list (also an empty one) and records the files' write times in
// the ledger. Sets PaperFileList (papers drawn by
// question) and MaskFileList.
FolderPreparation PrepareExamineeFolder(app::ExamSession& session,
                                        const std::shared_ptr<db::Connection>& adocon,
                                        const std::string& operationList,
                                        const std::function<void()>& closeApplications,
                                        platform::DocumentProperties& documentProperties);

// Prepares the examinee folder of a new paper (PrepareExamineeFolder) and stores the paper's rows, in one
// transaction that is committed only once the folder is ready: a failure or a crash before leaves no
// stored paper (a restart assembles afresh) and no ledger or mark list of a paper that does not exist.
FolderPreparation AssembleNewPaper(app::ExamSession& session, const std::shared_ptr<db::Connection>& adocon,
                                   const PaperGroups& groups, const std::function<void()>& closeApplications,
                                   platform::DocumentProperties& documentProperties);

// The groups (Fitype values) present in the paper, in group order.
std::vector<int> ReadGroupTypes(app::ExamSession& session, const std::string& paperQuestionList);

// The in-memory question table.
struct LoadedPaper {
    std::vector<PaperEntry> Entries;  // one per Tresults row, in fiid order
    int OperationCount = 0;
};
// Reads every question of the paper (the rows of table1, Tresults in fiid order) out of the paper bank,
// deciphering texts of an enciphered paper, and writes the pictures to WorkDir. A question missing from
// the paper bank or whose picture cannot be written keeps its place with its number, group and LoadError;
// the other questions stay usable. Raises when the paper has no question.
LoadedPaper loadpaper(app::ExamSession& session, db::Query& table1, const std::string& paperQuestionList);

// Answered questions of a group list (Done_s "1"); 0 for an empty list.
int CountAnswered(const std::shared_ptr<db::Connection>& adocon, const std::string& groupList);

}  // namespace vantrel::answer

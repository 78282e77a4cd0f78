/*
 * Validates a paper source before any drive is written, and derives the file lists stored with
 * papers and materials. CheckPaperSource runs the exam, question, paper, material and examinee
 * checks in that order. Each check stops at its first fault by throwing PrepareError through
 * FailAt, so a run reports one problem, prefixed with the source file and line when the source
 * came from a file. Later checks look up numbers accepted by earlier ones: papers name questions,
 * and materials name papers and operation questions. Entry names are judged by the client's
 * archive rule, and examinees by the login's ticket and name rules.
 */
#include "prepare/paper_source.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "login/ticket_rules.h"
#include "services/zip_entry_name.h"

namespace vantrel::prepare {

void FailAt(const PaperSource& source, int line, const std::string& what) {
    std::string where;
    if (!source.origin.empty()) {
        where = source.origin + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": ";
    }
    throw PrepareError(where + what);
}

namespace {

// A local short name for FailAt, used by the checks below.
[[noreturn]] void Fail(const PaperSource& source, int line, const std::string& what) {
    FailAt(source, line, what);
}

// The accepted question kinds; CheckQuestions refuses any other code.
const std::set<std::string> kKinds = {"01", "02", "03", "04", "05", "06", "10", "20"};

// "|" separates options and file names in stored lists, so an option containing it would split
// into two.
bool HasForbiddenSeparator(const std::string& text) {
    return text.find('|') != std::string::npos;
}

// Why the client would refuse to write an archive entry of this name (a folder entry ends in a separator)
// below the examinee folder, or empty: judged by the client's own rule for archive entries.
std::string EntryNameFault(const std::string& name) {
    if (name.empty()) {
        return "is empty";
    }
    // An empty reason from the client's rule means the name is acceptable.
    if (const std::string_view why = zip_detail::UnsafeEntryNameReason(name); !why.empty()) {
        return std::string(why) + ", which the client refuses";
    }
    return {};
}

// The same for a plain material file, which must name a file, not a folder.
std::string FileNameFault(const std::string& name) {
    // A trailing slash or backslash marks a folder entry, so it is refused before the shared entry
    // rule runs.
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
        return "is not a file name";
    }
    return EntryNameFault(name);
}

// The text with control characters shown as their codes, for messages.
std::string Printable(std::string_view text) {
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20, and 0x7F, become \xNN; for example, a tab shows as \x09. Bytes from
        // 0x80 up pass through unchanged, so UTF-8 names stay readable.
        if (byte < 0x20 || byte == 0x7F) {
            // Eight bytes hold the four characters of \xNN plus the terminating NUL.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}

void CheckExam(const PaperSource& source) {
    const ExamSettings& exam = source.exam;
    if (exam.invigilatorPassword.empty()) {
        Fail(source, 0, "the invigilator password is empty; the client refuses such a paper");
    }
    if (exam.databasePassword.empty()) {
        Fail(source, 0, "the database password is empty");
    }
    if (exam.method != "0" && exam.method != "1" && exam.method != "2") {
        Fail(source, 0, "method must be 0, 1 or 2, not \"" + exam.method + "\"");
    }
    // Only method 0 may run without a draw plan. ReadDraw sets present whenever a draw block
    // exists, even an empty one.
    if (exam.method != "0" && !source.draw.present) {
        Fail(source, 0, "method " + exam.method + " draws papers at random but the source has no draw plan");
    }
    // The exam time must be 1 to 1440 minutes. The typing time below may also be 0.
    if (exam.examMinutes <= 0 || exam.examMinutes > MaxExamMinutes) {
        Fail(source, exam.examMinutesLine,
             "the exam time must be 1 to " + std::to_string(MaxExamMinutes) + " minutes, not " +
                 std::to_string(exam.examMinutes));
    }
    if (exam.typingMinutes < 0 || exam.typingMinutes > MaxExamMinutes) {
        Fail(source, exam.typingMinutesLine,
             "the typing time must be 0 to " + std::to_string(MaxExamMinutes) + " minutes, not " +
                 std::to_string(exam.typingMinutes));
    }
    if (exam.requiredCount < 0 || exam.optionalCount < 0 || exam.optionalMustCount < 0) {
        Fail(source, 0, "question counts must not be negative");
    }
    // Example: optional 3 with optional_must 4 is refused, while equal counts pass.
    if (exam.optionalMustCount > exam.optionalCount) {
        Fail(source, 0, "more optional questions must be answered than are offered");
    }
}

// The numbers set catches a question number that appears twice; the first occurrence is accepted
// and the second fails.
void CheckQuestions(const PaperSource& source) {
    std::set<int> numbers;
    for (const Question& q : source.questions) {
        if (q.number <= 0) {
            Fail(source, q.line, "question number must be a positive whole number");
        }
        if (!numbers.insert(q.number).second) {
            Fail(source, q.line, "question " + std::to_string(q.number) + " is listed twice");
        }
        if (!kKinds.contains(q.kind)) {
            Fail(source, q.line,
                 "question " + std::to_string(q.number) + " has the unknown kind \"" + q.kind +
                     "\" (01 to 06, 10 or 20)");
        }
        if (q.group < 0 || q.group > 2) {
            Fail(source, q.line,
                 "question " + std::to_string(q.number) + " has a group other than 0, 1 or 2");
        }
        // Kind 20 and group 2 must come together: kind 20 in group 1 fails, and so does kind 05 in
        // group 2.
        if ((q.kind == "20") != (q.group == 2)) {
            Fail(source, q.line,
                 "question " + std::to_string(q.number) +
                     ": operation questions (kind 20) and only they belong to the operation group");
        }
        for (const std::string& option : q.options) {
            if (HasForbiddenSeparator(option)) {
                Fail(source, q.line, "question " + std::to_string(q.number) + ": an option contains \"|\"");
            }
        }
        // Kinds 01 and 02 need two or more options; the option count of other kinds is not
        // checked.
        if ((q.kind == "01" || q.kind == "02") && q.options.size() < 2) {
            Fail(source, q.line,
                 "choice question " + std::to_string(q.number) + " needs at least two options");
        }
        if (q.kind == "04" && q.blanks <= 0) {
            Fail(source, q.line,
                 "fill-in question " + std::to_string(q.number) + " needs a number of blanks");
        }
        // A BMP file begins with "BM". The compare also fails a one-byte picture, because "B"
        // differs from "BM".
        if (!q.picture.empty() && q.picture.compare(0, 2, "BM") != 0) {
            Fail(source, q.line,
                 "the picture of question " + std::to_string(q.number) + " is not a BMP file");
        }
    }
}

// The question numbers are collected first, so that each paper's list is checked by lookup. A
// source must have at least one paper.
void CheckPapers(const PaperSource& source) {
    std::set<int> numbers;
    std::set<int> questions;
    for (const Question& q : source.questions) {
        questions.insert(q.number);
    }
    if (source.papers.empty()) {
        Fail(source, 0, "the source has no paper");
    }
    for (const Paper& paper : source.papers) {
        if (paper.number <= 0) {
            Fail(source, paper.line, "paper number must be a positive whole number");
        }
        if (!numbers.insert(paper.number).second) {
            Fail(source, paper.line, "paper " + std::to_string(paper.number) + " is listed twice");
        }
        if (paper.password.empty()) {
            Fail(source, paper.line, "paper " + std::to_string(paper.number) + " has no password");
        }
        for (int q : paper.questions) {
            if (!questions.contains(q)) {
                Fail(source, paper.line,
                     "paper " + std::to_string(paper.number) + " lists question " + std::to_string(q) +
                         ", which the source does not have");
            }
        }
    }
}

void CheckMaterials(const PaperSource& source) {
    std::set<int> ids;
    for (const Material& m : source.materials) {
        if (m.id <= 0) {
            Fail(source, m.line, "material id must be a positive whole number");
        }
        if (!ids.insert(m.id).second) {
            Fail(source, m.line, "material " + std::to_string(m.id) + " is listed twice");
        }
        if (const std::string why = FileNameFault(m.name); !why.empty()) {
            Fail(source, m.line, "material " + std::to_string(m.id) + ": its name \"" + m.name + "\" " + why);
        }
        // Paper 0 means the material belongs to no paper and skips this check; any other number
        // must be a listed paper.
        bool paperKnown = std::any_of(source.papers.begin(), source.papers.end(),
                                      [&](const Paper& p) { return p.number == m.paper; });
        if (m.paper != 0 && !paperKnown) {
            Fail(source, m.line,
                 "material " + std::to_string(m.id) + " names paper " + std::to_string(m.paper) +
                     ", which the source does not have");
        }
        // Question 0 skips this check. Otherwise the question must exist and be in group 2, so
        // naming a required question fails with the same message.
        bool questionKnown =
            std::any_of(source.questions.begin(), source.questions.end(),
                        [&](const Question& q) { return q.number == m.question && q.group == 2; });
        if (m.question != 0 && !questionKnown) {
            Fail(source, m.line,
                 "material " + std::to_string(m.id) + " names question " + std::to_string(m.question) +
                     ", which is not an operation question");
        }
        // Archive members are checked with EntryNameFault alone, so a member may be a folder entry
        // ending in a separator, unlike the material's own name.
        for (const ArchiveMember& member : m.members) {
            if (const std::string why = EntryNameFault(member.name); !why.empty()) {
                Fail(source, m.line,
                     "material " + std::to_string(m.id) + ": archive member \"" + member.name + "\" " + why);
            }
        }
    }
}

// The login rules run before the duplicate check, so a malformed ticket is reported as malformed
// even when it also repeats. Duplicates are found by comparing the exact text.
void CheckExaminees(const PaperSource& source) {
    std::set<std::string> tickets;
    for (const Examinee& e : source.examinees) {
        if (const std::string fault = ExamineeFault(e); !fault.empty()) {
            Fail(source, e.line, fault);
        }
        if (!tickets.insert(e.ticket).second) {
            Fail(source, e.line, "ticket number " + e.ticket + " is listed twice");
        }
    }
}

}  // namespace

Question MakeQuestion(int number, int group, const std::string& kind, const std::string& text,
                      std::vector<std::string> options, int module, const std::string& point) {
    Question q;
    q.number = number;
    q.group = group;
    q.kind = kind;
    q.text = text;
    q.options = std::move(options);
    q.module = module;
    q.point = point;
    return q;
}

// The ticket is checked before the name, so one examinee yields at most one message.
std::string ExamineeFault(const Examinee& examinee) {
    if (const std::string fault = login::TicketFault(examinee.ticket); !fault.empty()) {
        return "ticket number \"" + Printable(examinee.ticket) + "\" " + fault;
    }
    if (const std::string fault = login::EnrolledNameFault(examinee.name); !fault.empty()) {
        return "the name \"" + Printable(examinee.name) + "\" of ticket number " + examinee.ticket + " " +
               fault;
    }
    return {};
}

// The parser calls this after reading, and BuildExamDrive calls it again before writing anything.
void CheckPaperSource(const PaperSource& source) {
    CheckExam(source);
    CheckQuestions(source);
    CheckPapers(source);
    CheckMaterials(source);
    CheckExaminees(source);
}

// Example: a plain file "a.doc" gives "a.doc|", and an archive with members x.txt and y.bmp gives
// "x.txt|y.bmp|". Each name ends with "|", so the lists of several materials concatenate without
// extra separators. An explicit list is used as given, even when it is empty.
std::string MaterialFileList(const Material& material) {
    if (material.fileList) {
        return *material.fileList;
    }
    if (material.members.empty()) {
        return material.name + "|";
    }
    std::string list;
    for (const ArchiveMember& member : material.members) {
        list += member.name + "|";
    }
    return list;
}

// Example: material 7 "b.doc" and material 3, an archive of a.txt, both on this paper, give
// "a.txt|b.doc|". After CheckPaperSource, paper numbers are positive, so materials with paper 0
// match no paper.
std::string PaperFileList(const PaperSource& source, const Paper& paper) {
    if (paper.fileList) {
        return *paper.fileList;
    }
    std::vector<const Material*> rows;
    for (const Material& m : source.materials) {
        if (m.paper == paper.number) {
            rows.push_back(&m);
        }
    }
    // Sorting by id makes the list independent of the order of materials in the source; ids are
    // unique once CheckMaterials has passed.
    std::sort(rows.begin(), rows.end(), [](const Material* a, const Material* b) { return a->id < b->id; });
    std::string list;
    for (const Material* m : rows) {
        list += MaterialFileList(*m);
    }
    return list;
}

}  // namespace vantrel::prepare

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "session/exam_session.h"

namespace vantrel::marks {

// The examinee's mark text: the ticket number and the name, each trimmed, as they are in the session.
std::string MarkText(const app::ExamSession& session);

// The scrambled form of a mark text that goes into the line appended to marked files (running-key
// cipher with the mark key; same length, any byte value).
std::string changestr(std::string_view text);

// The bytes added at the end of a marked file that is not an image: two line breaks, "*", the scrambled
// mark text, "*" and a line break.
std::string AppendedMarkLine(std::string_view markText);

// A listed file that exists but could not be marked, and why.
struct UnmarkedFile {
    std::string name;    // as listed
    std::string reason;  // the system's error text
};

// Marks every listed file ("|"-terminated names; text after the last "|" is not a name) that exists in
// folder with the examinee's identity: a bitmap (".bmp", any case) gets the mark text in the parity of its
// pixel bytes; a JPEG image (".jpg", ".jpeg", any case) is left alone; any other file gets the mark line
// appended. Missing files are skipped. A file that cannot be marked does not stop the others: it is
// returned, in list order, so the caller can say which files carry no mark.
std::vector<UnmarkedFile> addMask(const app::ExamSession& session, const std::string& fileList,
                                  const std::string& folder);

// The examinee's message about files that could not be marked (empty list: empty text).
std::string UnmarkedFilesMessage(const std::vector<UnmarkedFile>& files);
inline constexpr const char* UnmarkedFilesCaption = "文件错误";

// Stores the mark list, enciphered with the string cipher, in the info field of the session row of the
// answer database, so that a restarted client knows which files carry marks. Does nothing when there is
// no session row; raises db::DbError when the row cannot be written.
void addMaskRec(const std::shared_ptr<db::Connection>& adocon, std::string_view textCipherKey,
                const std::string& fileList);

}  // namespace vantrel::marks

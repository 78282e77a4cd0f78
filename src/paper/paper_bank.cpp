/*
 * Manages the paper bank database carried inside the paper package: it unpacks the bank into the
 * session's work folder, keeps a connection to it in session.PaperBank, and writes material files
 * and question pictures out of its tables. It also checks answer databases, measures files and
 * holds the package locked. OpenPaperBank must run before ex_files and ex_images, since both query
 * through session.PaperBank. clear_paper closes that connection before it deletes the unpacked
 * file. Ids from outside are parsed to integers before they reach statement text, and file names
 * from the bank must stay below the folder they are written into.
 */
#include "paper/paper_bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "db/db_error.h"
#include "db/query.h"
#include "platform/file_share_lock.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/path_lookup.h"
#include "services/service_error.h"
#include "services/shell_file_op.h"
#include "services/string_utils.h"

namespace vantrel::app {

namespace fs = std::filesystem;

namespace {

// Numbers that reach statement text are parsed first, so no text from outside stands in a statement.
bool ParseNumber(const std::string& text, std::int64_t& number) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // Both checks are needed. from_chars stops at the first non-digit, so "12 or 1=1" would give
    // 12 with ptr short of end. Empty text, leading spaces, a plus sign and values beyond 64 bits
    // all fail with an error code.
    return ec == std::errc() && ptr == end;
}

// A file name from the paper bank must stay below the folder it is written into. Names from tools on systems
// whose separator is "\" name the same file as the marks and the ledger read them.
fs::path Below(const std::string& folder, const std::string& name) {
    // Backslashes become slashes before any check, so "..\x.doc" is caught by the ".." loop and
    // "sub\a.txt" is written as folder/sub/a.txt.
    const fs::path relative(ReplaceAll(name, "\\", "/"));
    // An absolute name would replace the folder in operator/, and a name ending in a separator has
    // no file part; both are refused before anything is written.
    if (name.empty() || relative.is_absolute() || !relative.has_filename()) {
        throw ServiceError("the paper bank names an unusable material file \"" + name + "\"");
    }
    // Each path part is tested on its own, so "a/../b" is refused even though it would land inside
    // the folder; a part such as "..." is an ordinary name and passes.
    for (const auto& part : relative) {
        if (part == "..") {
            throw ServiceError("the paper bank names a material file outside its folder: \"" + name + "\"");
        }
    }
    return fs::path(folder) / relative;
}

void SaveBlob(const db::Field& field, const fs::path& file) {
    // Creates missing subfolders so that names like "img/a.png" can be written; folders that
    // already exist are no error.
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    field.SaveToFile(file);
}

}  // namespace

fs::path PaperPackagePath(const ExamSession& session) {
    return FindIgnoringCase(session.PaperStoreDir, PaperPackageName);
}

fs::path ControlDbPath(const ExamSession& session) {
    return fs::path(session.WorkDir) / ControlDbName;
}

void ex_paper(const ExamSession& session) {
    UnzipMatching(PaperPackagePath(session), session.WorkDir, ControlDbName);
}

void setconpaper(ExamSession& session) {
    session.PaperBank = std::make_unique<PaperConnection>(ControlDbPath(session), session.EnvZ);
}

// Three cases. If the file is missing, it is unpacked and the connection is rebuilt even when one
// exists, because the old one named a file that is gone. If the file is there but no connection
// is, only the connection is made. If both are there, nothing is done.
void OpenPaperBank(ExamSession& session) {
    if (!fs::exists(ControlDbPath(session))) {
        ex_paper(session);
        setconpaper(session);
    } else if (!session.PaperBank) {
        setconpaper(session);
    }
}

void clear_paper(ExamSession& session) {
    if (session.PaperBank) {
        // The connection is closed and released before the removal, so the file is no longer held
        // open when it is deleted.
        session.PaperBank->Close();
        session.PaperBank.reset();
    }
    // The error_code overloads keep a missing or undeletable file from raising, so calling this
    // twice does no harm.
    std::error_code ignored;
    if (fs::exists(ControlDbPath(session), ignored)) {
        fs::remove(ControlDbPath(session), ignored);
    }
}

void ex_files(ExamSession& session, const std::string& fileId, bool unpack) {
    std::int64_t id = 0;
    // A non-numeric id writes nothing, just like an id without a row. session.PaperBank must
    // already be set, as OpenPaperBank leaves it.
    if (!ParseNumber(fileId, id)) {
        return;
    }
    db::Query query(session.PaperBank->Get());
    query.Open("select * from Texamfiles where Fiid=" + std::to_string(id));
    if (query.Eof() || query.FieldByName("fcontent").IsNull()) {
        return;
    }
    const std::string name = query.FieldByName("fname").AsString();
    // The name is checked against WorkDir before any stale copy is deleted, so a refused name
    // deletes nothing.
    const fs::path scratch = Below(session.WorkDir, name);
    std::error_code ignored;
    if (fs::exists(scratch, ignored)) {
        try {
            ShellFileOp(scratch.string(), "", FileOpDelete);
        } catch (const ServiceError&) {
            // a stale copy that cannot be deleted is overwritten below
        }
    }
    // As the header describes, rows of this type are written to WorkDir and unpacked from there.
    // Every other type goes straight into StudentDir, under a name checked again against that
    // folder.
    if (query.FieldByName("ftype").AsString() == "1") {
        SaveBlob(query.FieldByName("fcontent"), scratch);
        if (unpack) {
            UnzipAllPlain(scratch, session.StudentDir);
        }
    } else {
        SaveBlob(query.FieldByName("fcontent"), Below(session.StudentDir, name));
    }
}

void ex_images(ExamSession& session, const std::string& number) {
    std::int64_t questionNo = 0;
    if (!ParseNumber(number, questionNo)) {
        return;
    }
    db::Query query(session.PaperBank->Get());
    query.Open("select * from Texampapers where Q_no=" + std::to_string(questionNo));
    if (query.Eof() || query.FieldByName("qimage").IsNull()) {
        return;
    }
    // The file name comes from the stored Q_no field, not from the caller's text: typed "07"
    // queries Q_no=7, and the file takes the field's own text.
    SaveBlob(query.FieldByName("qimage"),
             fs::path(session.WorkDir) / (query.FieldByName("Q_no").AsString() + ".bmp"));
}

// Any exception, including a failed open or a wrong password, gives false rather than raising.
// Tresults only has to be readable and may be empty, while Texamconf must hold at least one row.
bool checkDBnormal(const fs::path& file, std::string_view password) {
    try {
        auto connection = db::Connection::Open(file, password);
        db::Query query(connection);
        try {
            query.Open("select * from Tresults");
        } catch (const db::DbError&) {
            return false;
        }
        query.Close();
        try {
            query.Open("select * from Texamconf");
            return !query.Eof();
        } catch (const db::DbError&) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

std::int64_t getfsize(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ServiceError(SystemErrorText("Cannot open", file, errno));
    }
    struct stat info {};
    const int result = ::fstat(fd, &info);
    // errno is saved before close, which may overwrite it, so the message reports the fstat
    // failure.
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        throw ServiceError(SystemErrorText("Cannot measure", file, error));
    }
    return static_cast<std::int64_t>(info.st_size);
}

void protectfile(ExamSession& session, bool open) {
    if (open) {
        // Assigning a new lock releases the one held before, so opening twice keeps a single lock;
        // passing false releases it.
        session.PaperPackageLock = platform::FileShareLock::Open(PaperPackagePath(session));
    } else {
        session.PaperPackageLock.reset();
    }
}

}  // namespace vantrel::app

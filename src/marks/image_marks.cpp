/*
 * Marks the listed material files with the examinee's identity and records which list was marked.
 * addMask resolves each name inside the folder and chooses by extension. A bitmap gets the mark
 * through InjectInfoToBMP, written back in place. A JPEG is skipped. Any other file gets the
 * enciphered line appended. Each failure becomes an UnmarkedFile for UnmarkedFilesMessage.
 * addMaskRec stores the list enciphered in the first Texamconf row.
 */
#include "marks/image_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "db/query.h"
#include "marks/InjectInfoToBMPUnit.h"
#include "marks/material_file.h"
#include "services/file_io.h"
#include "services/service_error.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"

namespace vantrel::marks {

namespace fs = std::filesystem;

namespace {

// The lower-cased extension of the name's last part, dot included ("" when it has no dot).
std::string LowerExtension(const std::string& name) {
    // A dot before the last slash belongs to a folder, so "img.d/pic" has no extension. Only ASCII
    // letters are lowered: "A.BMP" gives ".bmp".
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension;
}

// Closes a descriptor when the scope ends.
class FileDescriptor {
  public:
    // Owns the descriptor. -1 means there is nothing to close, which is also what a failed open
    // returns.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports a failed close (a write that did not reach the file).
    int Close() {
        // fd_ is set to -1 so the destructor does not close the same descriptor again.
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// write and pwrite may write fewer bytes than asked, so the loop goes on from the count written,
// and an interrupted call is retried. When positioned, each call writes at offset + done.
// Otherwise the descriptor's own position decides, which with O_APPEND is the end of the file.
void WriteAll(int fd, std::string_view bytes, off_t offset, bool positioned, const fs::path& file) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = positioned ? ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                                    offset + static_cast<off_t>(done))
                                         : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ServiceError(SystemErrorText("Cannot write", file, errno));
        }
        done += static_cast<std::size_t>(count);
    }
}

// The mark goes into the bitmap in place: only the carrier bytes are written back, so the header and
// the rest of the image stay exactly as they were, even if the write is interrupted.
void MarkBitmap(const fs::path& file, std::string_view markText) {
    std::string bytes = ReadWholeFile(file);
    // A bitmap too small for the text is left unchanged and returns normally, so it is not listed
    // as unmarked.
    if (!InjectInfoToBMP(bytes, markText)) {
        return;
    }
    // The write-back stops at the last byte a whole mark can touch. A 10-byte mark text gives 54 +
    // 22 × 8 = 230, so bytes 54 to 229 are written back. Bytes the loop never reached still hold
    // their read values, so writing them back changes nothing.
    const std::size_t end =
        std::min(bytes.size(), BitmapMarkOffset + BitmapMarkCarrierBytes(markText.size()));
    // Neither O_CREAT nor O_TRUNC is used: the file keeps its length, and a file that vanished
    // since the read is not created again.
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw ServiceError(SystemErrorText("Cannot open", file, errno));
    }
    WriteAll(fd.get(), std::string_view(bytes).substr(BitmapMarkOffset, end - BitmapMarkOffset),
             static_cast<off_t>(BitmapMarkOffset), true, file);
    // The result of close is checked so that a write that never reached the file is reported as a
    // failure.
    if (fd.Close() != 0) {
        throw ServiceError(SystemErrorText("Cannot write", file, errno));
    }
}

void AppendMarkLine(const fs::path& file, std::string_view line) {
    // O_APPEND puts each write at the current end of the file.
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.get() < 0) {
        throw ServiceError(SystemErrorText("Cannot open", file, errno));
    }
    WriteAll(fd.get(), line, 0, false, file);
    if (fd.Close() != 0) {
        throw ServiceError(SystemErrorText("Cannot write", file, errno));
    }
}

}  // namespace

std::string MarkText(const app::ExamSession& session) {
    // The ticket number and the name are joined with no separator between them.
    return TrimLowChars(session.ExamineeId) + TrimLowChars(session.ExamineeName);
}

std::string changestr(std::string_view text) {
    return WordKeyEncryptText(text, MarkCipherKey);
}

std::string AppendedMarkLine(std::string_view markText) {
    return "\r\n\r\n*" + changestr(markText) + "*\r\n";
}

std::vector<UnmarkedFile> addMask(const app::ExamSession& session, const std::string& fileList,
                                  const std::string& folder) {
    const std::string markText = MarkText(session);
    const std::string line = AppendedMarkLine(markText);
    std::vector<UnmarkedFile> unmarked;
    for (const std::string& name : SplitTerminatedList(fileList, '|')) {
        try {
            const fs::path file = MaterialFilePath(folder, name);
            std::error_code error;
            // Only plain files are marked; a missing file has nothing to mark.
            if (!fs::is_regular_file(fs::symlink_status(file, error))) {
                continue;
            }
            const std::string extension = LowerExtension(name);
            // The extension comes from the name as listed, not from the name found on disk.
            if (extension == ".bmp") {
                MarkBitmap(file, markText);
            } else if (extension != ".jpg" && extension != ".jpeg") {
                AppendMarkLine(file, line);
            }
        } catch (const std::exception& e) {
            // Names that MaterialFilePath refuses land here as well, with its message as the
            // reason.
            unmarked.push_back({name, e.what()});
        }
    }
    return unmarked;
}

std::string UnmarkedFilesMessage(const std::vector<UnmarkedFile>& files) {
    if (files.empty()) {
        return {};
    }
    std::string text = "考生文件夹中以下文件未能加入考生标记：";
    for (const UnmarkedFile& file : files) {
        // Each file goes on its own line, with its reason in full-width parentheses.
        text += "\r\n" + file.name + "（" + file.reason + "）";
    }
    return text + "\r\n其余文件已正常准备，可以继续考试。请将此情况告知监考老师。";
}

void addMaskRec(const std::shared_ptr<db::Connection>& adocon, std::string_view textCipherKey,
                const std::string& fileList) {
    db::Query row(adocon);
    row.Open("select * from Texamconf");
    // Only the first row of Texamconf is edited.
    row.First();
    if (row.Eof()) {
        return;
    }
    row.Edit();
    row.SetField("info", AesEncryptText(fileList, textCipherKey, 0));
    row.Post();
}

}  // namespace vantrel::marks

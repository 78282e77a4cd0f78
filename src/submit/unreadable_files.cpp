/*
 * Turns the lists of files left out of an answer package into one warning text. Each non-empty
 * list gives one sentence, and two sentences are joined by a CRLF. A sentence states the list's
 * full count, names up to NamedLeftOutFiles entries separated by an enumeration comma, and ends
 * with a trailing marker when more remain.
 */
#include "submit/unreadable_files.h"

namespace vantrel::submit {

namespace {

// How many left-out files a warning names before it only counts the rest.
constexpr std::size_t NamedLeftOutFiles = 10;

std::string NamedFiles(const std::vector<std::string>& files, const std::string& why) {
    std::string text = "警告：以下 " + std::to_string(files.size()) + " 个文件" + why + "，未收入答卷包：";
    for (std::size_t i = 0; i < files.size() && i < NamedLeftOutFiles; ++i) {
        text += (i == 0 ? "" : "、") + files[i];
    }
    // With 12 files the sentence says 12, names the first 10 and adds the marker; with exactly 10
    // no marker is added.
    if (files.size() > NamedLeftOutFiles) {
        text += " 等";
    }
    return text;
}

}  // namespace

std::string LeftOutFilesWarning(const std::vector<std::string>& unreadable,
                                const std::vector<std::string>& sameName) {
    std::string text;
    if (!unreadable.empty()) {
        text = NamedFiles(unreadable, "无法读取");
    }
    if (!sameName.empty()) {
        text += (text.empty() ? "" : "\r\n") + NamedFiles(sameName, "与答卷包中的其他文件同名");
    }
    return text;
}

}  // namespace vantrel::submit

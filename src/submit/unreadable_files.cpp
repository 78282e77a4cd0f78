#include "submit/unreadable_files.h"

namespace vantrel::submit {

namespace {

// How many unreadable files the warning names before it only counts the rest.
constexpr std::size_t NamedUnreadableFiles = 10;

}  // namespace

std::string UnreadableFilesWarning(const std::vector<std::string>& files) {
    if (files.empty()) {
        return {};
    }
    std::string text = "警告：以下 " + std::to_string(files.size()) + " 个文件无法读取，未收入答卷包：";
    for (std::size_t i = 0; i < files.size() && i < NamedUnreadableFiles; ++i) {
        text += (i == 0 ? "" : "、") + files[i];
    }
    if (files.size() > NamedUnreadableFiles) {
        text += " 等";
    }
    return text;
}

}  // namespace vantrel::submit

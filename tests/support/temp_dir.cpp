/*
 * Provides a temporary folder that removes itself, and helpers that write, read and list files
 * byte for byte, throwing std::runtime_error when a folder or file cannot be made, opened or
 * written.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vantrel::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer; it
    // creates the folder with mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Tree ListTree(const std::filesystem::path& root) {
    Tree tree;
    std::error_code ignored;
    // The error_code overload makes a missing root yield no entries rather than an exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        // is_symlink is asked first because is_directory follows links and would report a link to
        // a folder as "/".
        tree[name] = entry.is_symlink() ? "->" : entry.is_directory() ? "/" : ReadFile(entry.path());
    }
    return tree;
}

}  // namespace vantrel::test

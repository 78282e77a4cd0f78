#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vantrel::test {

// A fresh folder below the system's temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

  private:
    std::filesystem::path path_;
};

// Writes bytes to file, creating parent folders.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& file);

// Everything below root by relative name: a file's content, "/" for a folder, "->" for a link. Empty
// when root does not exist.
using Tree = std::map<std::string, std::string>;
Tree ListTree(const std::filesystem::path& root);

}  // namespace vantrel::test

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

// Independent readers of what the client writes: Info-ZIP unzip and the sqlcipher shell.
bool HasProgram(const std::string& name);
// Standard output of a shell command; exitCode, when given, receives its exit status.
std::string CommandOutput(const std::string& command, int* exitCode = nullptr);
// Shell-quotes one argument.
std::string Quoted(const std::string& text);

// Entry names of an archive (unzip -Z1).
std::vector<std::string> ZipEntryNames(const std::filesystem::path& archive);
// unzip -P password of the whole archive into destination; the exit status (0 when every entry
// decrypted and passed its check).
int UnzipWithPassword(const std::filesystem::path& archive, const std::string& password,
                      const std::filesystem::path& destination);
// Output of a statement run by the sqlcipher shell on a keyed database ("|"-separated columns).
std::string SqlcipherQuery(const std::filesystem::path& database, const std::string& key,
                           const std::string& sql);

// A small tmpfs mounted on a folder for the life of the object (needs root); mounted() tells whether it is.
class TinyFileSystem {
  public:
    TinyFileSystem(const std::filesystem::path& folder, const std::string& size);
    ~TinyFileSystem();
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace vantrel::test

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The one password of every protected archive of the exam: paper package, environment exports,
// answer packages.
inline constexpr std::string_view ArchivePassword = "mwqtrfbzkplhvcynxd";

// Adds every folder named in folderList ("|"-terminated names relative to baseFolder) that exists,
// recursively, to the archive. An existing archive keeps its entries; a missing one is created.
// Entries are encrypted with ArchivePassword and stored or deflated, whichever is smaller.
// A file or subfolder that cannot be read, or that vanishes before the archive is written (office lock
// files come and go), is left out and the walk goes on; when skipped is given, it receives the entry
// names ("folder/sub/file") of what was left out, in walk order. Names are stored with "/" between their
// parts, and a "\" inside a file or folder name is read as one too (names typed as on Windows); a file
// whose stored name another file already takes ("a/b.txt" and a file named "a\b.txt"), or that would lie
// below a file, is left out rather than replacing it, and named in sameName (as it is on disk, below the
// base folder). A file keeps its own name before any other file made to it. Failing to write the archive
// raises ServiceError.
void ZipFolders(const std::filesystem::path& archive, const std::filesystem::path& baseFolder,
                std::string_view folderList, std::vector<std::string>* skipped = nullptr,
                std::vector<std::string>* sameName = nullptr);

// Extracts every entry with ArchivePassword below destination, creating folders and overwriting files.
void UnzipAll(const std::filesystem::path& archive, const std::filesystem::path& destination);
// The same without a password (material archives).
void UnzipAllPlain(const std::filesystem::path& archive, const std::filesystem::path& destination);
// Raises the ServiceError UnzipAllPlain would raise for the archive's entries (unsafe names, links,
// entries that overlap), writing nothing.
void CheckPlainArchive(const std::filesystem::path& archive);
// Extracts only the entries whose names match mask ("*" and "?" wildcards, case ignored; "*.*" is all),
// with ArchivePassword.
void UnzipMatching(const std::filesystem::path& archive, const std::filesystem::path& destination,
                   std::string_view mask);

// One row of the material import list: caption is the entry's position (from 1, folder entries counted)
// plus the rows already listed.
struct ArchiveEntryRow {
    std::string caption;
    std::string entryName;
    std::string fileId;
    std::string archivePath;
};
// Appends a row per file entry of the archive (no password needed); folder entries are skipped but counted.
void ListArchiveEntries(std::vector<ArchiveEntryRow>& rows, const std::filesystem::path& archive,
                        std::string_view fileId);

// True when the archive opens; no entry is read or decrypted.
bool CanOpenArchive(const std::filesystem::path& archive);

// Low-level writer for tools that build archives entry by entry (the preparation tool, tests).
// Entries are streamed from disk when the archive is closed.
class ZipWriter {
  public:
    // password empty: entries are not encrypted. An existing archive is opened for adding.
    ZipWriter(const std::filesystem::path& archive, std::string_view password);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void AddFile(const std::filesystem::path& source, std::string_view entryName);
    void AddBytes(std::string_view entryName, std::string bytes);
    void AddDirectory(std::string_view entryName);
    // Writes the archive; raises ServiceError naming the archive on failure.
    void Close();
    // The same, except that files added with AddFile that can no longer be read when the archive is
    // written are left out instead of failing it; returns their entry names.
    std::vector<std::string> CloseLeavingOutVanishedFiles();

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace vantrel

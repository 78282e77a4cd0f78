#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantrel::test {

// The files of a folder as a disk holds them after a power cut: name to content; a file that is not
// there has no entry.
using DiskImage = std::map<std::string, std::string>;

// A test-only SQLite VFS over the default one, registered as the default while it lives, so that every
// connection opened meanwhile goes through it. Files below its folder are written through to the real
// files as usual (syncs are only recorded, not passed on); besides, it remembers per file the bytes as they
// stood at the last successful sync and every write, truncation, creation and deletion since, so that it can
// "cut the power" at any moment: produce the files as a disk could hold them after a power loss, that is the
// synced bytes plus a random subset of the later changes, writes torn at the sector size. Files elsewhere are
// not watched. (Pages reach the VFS enciphered; nothing here looks inside them.)
class PowerCutVfs {
  public:
    static constexpr std::int64_t kSectorSize = 512;

    explicit PowerCutVfs(const std::filesystem::path& folder);
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    // Called after every change that reaches the disk or a sync of a watched file (the places where a power
    // cut tells something).
    void OnDiskOperation(std::function<void()> callback) { onOperation_ = std::move(callback); }

    // The watched files as they could stand after a power cut now. Each unsynced change is kept or lost at
    // random; with torn writes, each sector of a write independently.
    DiskImage Cut(std::mt19937& random, bool tornWrites) const;

    // Writes an image into folder (created if needed); files of the folder not in the image are removed.
    static void WriteImage(const DiskImage& image, const std::filesystem::path& folder);

    struct FileState;

  private:
    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);
    static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir);
    static sqlite3_vfs* BaseOf(sqlite3_vfs* vfs);
    FileState* Watched(const char* name);
    void Notify() const;

    std::string folder_;
    sqlite3_vfs* base_;
    sqlite3_vfs vfs_{};
    std::map<std::string, std::unique_ptr<FileState>> files_;
    std::function<void()> onOperation_;
};

}  // namespace vantrel::test

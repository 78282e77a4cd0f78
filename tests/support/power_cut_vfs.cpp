/*
 * Simulates power cuts under SQLite. A VFS made the default wraps the previous default, and every
 * read and write still goes to the real files. For files under a watched folder, it records each
 * successful write, truncation, creation, deletion and sync in a FileState. Each FileState keeps
 * the bytes as last synced plus the ordered changes since then. Cut builds a DiskImage from each
 * file's synced bytes and a random subset of its later changes, with writes optionally torn sector
 * by sector. WriteImage lays such an image out in a folder. onOperation_ is called after every
 * recorded operation.
 */
#include "support/power_cut_vfs.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantrel::test {

namespace fs = std::filesystem;

// One record per watched path, kept in files_ under the full path; name is relative to the watched
// folder.
struct PowerCutVfs::FileState {
    enum class Kind { Create, Write, Truncate, Delete };
    struct Change {
        Kind kind;
        std::int64_t offset = 0;  // a write's position, a truncation's new size
        std::string bytes;
    };

    std::string name;                   // below the watched folder
    std::optional<std::string> synced;  // the bytes at the last sync; none: not on the disk for good
    std::string current;                // the bytes as the program sees them
    bool exists = false;
    std::vector<Change> changes;  // since the last sync, in order

    // Mirrors a real write into current and zero-fills any gap. With current at 100 bytes, a
    // 20-byte write at 4096 grows it to 4116 bytes, with zeros from 100 to 4095. The change keeps
    // its own bytes, so it can be replayed on other contents.
    void Write(std::int64_t offset, const char* data, int amount) {
        const auto end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(amount);
        if (current.size() < end) {
            current.resize(end, '\0');
        }
        std::copy(data, data + amount, current.begin() + offset);
        changes.push_back({Kind::Write, offset, std::string(data, static_cast<std::size_t>(amount))});
    }
    void Truncate(std::int64_t size) {
        // current never grows here: a size beyond its length leaves it unchanged. The change still
        // stores the size asked for.
        current.resize(static_cast<std::size_t>(std::min<std::int64_t>(size, std::ssize(current))));
        changes.push_back({Kind::Truncate, size, {}});
    }
    // A sync makes the whole current content durable, including a creation since the last sync.
    void Sync() {
        synced = current;
        changes.clear();
    }
    void Create() {
        exists = true;
        current.clear();
        changes.push_back({Kind::Create, 0, {}});
    }
    // When the directory is synced the deletion is durable at once: no synced bytes and no pending
    // changes, so AfterCut yields nothing. Otherwise a pending Delete may or may not survive the
    // cut.
    void Delete(bool syncedFolder) {
        exists = false;
        current.clear();
        if (syncedFolder) {
            synced.reset();
            changes.clear();
        } else {
            changes.push_back({Kind::Delete, 0, {}});
        }
    }

    // The file after a power cut: the synced bytes plus a random subset of the later changes.
    std::optional<std::string> AfterCut(std::mt19937& random, bool tornWrites) const {
        // Each change is kept or lost with probability one half, independently and in order. A
        // later change can therefore land without an earlier one.
        std::bernoulli_distribution kept(0.5);
        std::optional<std::string> bytes = synced;
        for (const Change& change : changes) {
            switch (change.kind) {
                // A kept Create leaves an empty file in place of any synced bytes. When it is lost
                // and nothing was synced, bytes stays empty, so the later writes and truncations
                // are skipped.
                case Kind::Create:
                    if (kept(random)) {
                        bytes = std::string();
                    }
                    break;
                case Kind::Delete:
                    if (kept(random)) {
                        bytes.reset();
                    }
                    break;
                case Kind::Truncate:
                    if (bytes && kept(random) && change.offset < std::ssize(*bytes)) {
                        bytes->resize(static_cast<std::size_t>(change.offset));
                    }
                    break;
                case Kind::Write:
                    // With torn writes every write is considered and each of its sectors is
                    // decided on its own, so a write can land in part. Without them a write lands
                    // whole or not at all.
                    if (bytes && (tornWrites || kept(random))) {
                        ApplyWrite(*bytes, change, tornWrites ? &random : nullptr);
                    }
                    break;
            }
        }
        return bytes;
    }

    // Writes change into bytes, each sector of it independently kept or lost when random is given.
    static void ApplyWrite(std::string& bytes, const Change& change, std::mt19937* random) {
        std::bernoulli_distribution kept(0.5);
        const std::int64_t end = change.offset + std::ssize(change.bytes);
        for (std::int64_t from = change.offset; from < end;) {
            // Each chunk ends at the next multiple of kSectorSize or at the write's end. If
            // kSectorSize were 512, a 1000-byte write at 300 would split into 300–512, 512–1024
            // and 1024–1300.
            const std::int64_t to = std::min(end, (from / kSectorSize + 1) * kSectorSize);
            if (random == nullptr || kept(*random)) {
                // When an earlier chunk was lost, a later one that extends the file leaves zeros
                // in its place.
                if (std::ssize(bytes) < to) {
                    bytes.resize(static_cast<std::size_t>(to), '\0');
                }
                std::copy(change.bytes.begin() + (from - change.offset),
                          change.bytes.begin() + (to - change.offset), bytes.begin() + from);
            }
            from = to;
        }
    }
};

namespace {

// A watched file: the real file of the default VFS lives right behind this header.
struct ShimFile {
    // base must come first, so the sqlite3_file pointer SQLite hands over can be cast to the whole
    // ShimFile.
    sqlite3_file base;
    PowerCutVfs::FileState* state;
    std::function<void()>* notify;
    sqlite3_file* real;
};

// Rounded up to a multiple of 8 so that the real file placed right after the shim stays aligned.
constexpr int kShimSize = static_cast<int>((sizeof(ShimFile) + 7) / 8 * 8);

ShimFile* Shim(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file);
}
sqlite3_file* Real(sqlite3_file* file) {
    return Shim(file)->real;
}
// notify points at the VFS's own callback, so a callback set after a file was opened is still
// called.
void Notify(sqlite3_file* file) {
    if (*Shim(file)->notify) {
        (*Shim(file)->notify)();
    }
}

int Close(sqlite3_file* file) {
    const int rc = Real(file)->pMethods->xClose(Real(file));
    file->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    const int rc = Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
    // Only operations the real file accepted are recorded, so the record never holds bytes the
    // real file lacks.
    if (rc == SQLITE_OK) {
        Shim(file)->state->Write(offset, static_cast<const char*>(buffer), amount);
        Notify(file);
    }
    return rc;
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    const int rc = Real(file)->pMethods->xTruncate(Real(file), size);
    if (rc == SQLITE_OK) {
        Shim(file)->state->Truncate(size);
        Notify(file);
    }
    return rc;
}
// The real file is not synced: what a sync makes durable is the shim's own record, and tests stay fast.
int Sync(sqlite3_file* file, int /*flags*/) {
    Shim(file)->state->Sync();
    Notify(file);
    return SQLITE_OK;
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) {
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    Real(file)->pMethods->xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// A version-3 table, so shared-memory and memory-map calls also reach the real file. Only Write,
// Truncate and Sync do more than forward.
const sqlite3_io_methods kShimMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

}  // namespace

PowerCutVfs::PowerCutVfs(const fs::path& folder)
    : folder_(fs::absolute(folder).lexically_normal().string()), base_(sqlite3_vfs_find(nullptr)) {
    if (base_ == nullptr) {
        throw std::runtime_error("no default SQLite VFS");
    }
    // The trailing slash keeps the prefix test in Watched from matching a sibling folder, such as
    // /tmp/db2 for /tmp/db.
    if (!folder_.ends_with('/')) {
        folder_ += '/';
    }
    // Version 1 keeps SQLite from asking this VFS for the later optional methods.
    vfs_.iVersion = 1;
    // SQLite allocates this many bytes for each open file: the shim header followed by the base
    // VFS's file.
    vfs_.szOsFile = kShimSize + base_->szOsFile;
    vfs_.mxPathname = base_->mxPathname;
    vfs_.zName = "power-cut";
    vfs_.pAppData = this;
    vfs_.xOpen = &PowerCutVfs::Open;
    vfs_.xDelete = &PowerCutVfs::Delete;
    // Everything else is the default VFS's own.
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
        return BaseOf(v)->xAccess(BaseOf(v), name, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
        return BaseOf(v)->xFullPathname(BaseOf(v), name, size, out);
    };
    vfs_.xDlOpen = [](sqlite3_vfs* v, const char* name) { return BaseOf(v)->xDlOpen(BaseOf(v), name); };
    vfs_.xDlError = [](sqlite3_vfs* v, int size, char* out) { BaseOf(v)->xDlError(BaseOf(v), size, out); };
    vfs_.xDlSym = [](sqlite3_vfs* v, void* handle, const char* symbol) {
        return BaseOf(v)->xDlSym(BaseOf(v), handle, symbol);
    };
    vfs_.xDlClose = [](sqlite3_vfs* v, void* handle) { BaseOf(v)->xDlClose(BaseOf(v), handle); };
    vfs_.xRandomness = [](sqlite3_vfs* v, int size, char* out) {
        return BaseOf(v)->xRandomness(BaseOf(v), size, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* v, int micros) { return BaseOf(v)->xSleep(BaseOf(v), micros); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* out) { return BaseOf(v)->xCurrentTime(BaseOf(v), out); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
        return BaseOf(v)->xGetLastError(BaseOf(v), size, out);
    };
    // Registered as the default, so every connection opened without a named VFS goes through it.
    if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) {
        throw std::runtime_error("cannot register the power-cut VFS");
    }
}

PowerCutVfs::~PowerCutVfs() {
    // The base VFS is made the default again once this one is removed.
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
}

sqlite3_vfs* PowerCutVfs::BaseOf(sqlite3_vfs* vfs) {
    return static_cast<PowerCutVfs*>(vfs->pAppData)->base_;
}

PowerCutVfs::FileState* PowerCutVfs::Watched(const char* name) {
    // SQLite passes a null name for temporary files; those and files outside the folder are not
    // watched.
    if (name == nullptr || !std::string_view(name).starts_with(folder_)) {
        return nullptr;
    }
    // Records are never removed. The first time a path is seen, the file already on disk is read
    // in and counted as synced, as if it survived any cut.
    auto& state = files_[name];
    if (!state) {
        state = std::make_unique<FileState>();
        state->name = std::string(name).substr(folder_.size());
        std::ifstream in(name, std::ios::binary);
        if (in) {
            state->current.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            state->synced = state->current;
            state->exists = true;
        }
    }
    return state.get();
}

int PowerCutVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<PowerCutVfs*>(vfs->pAppData);
    FileState* state = self->Watched(name);
    if (state == nullptr) {
        return self->base_->xOpen(self->base_, name, file, flags, outFlags);
    }
    ShimFile* shim = Shim(file);
    // The real file occupies the bytes right after the shim in the same allocation.
    shim->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kShimSize);
    shim->state = state;
    shim->notify = &self->onOperation_;
    const int rc = self->base_->xOpen(self->base_, name, shim->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // With a null pMethods, SQLite does not call xClose on a file that failed to open.
        file->pMethods = nullptr;
        return rc;
    }
    file->pMethods = &kShimMethods;
    // Opening a file that already exists adds no change; only a file with no record of existing
    // gets a Create.
    if (!state->exists) {
        state->Create();
        self->Notify();
    }
    return SQLITE_OK;
}

int PowerCutVfs::Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    auto* self = static_cast<PowerCutVfs*>(vfs->pAppData);
    // The deletion is recorded only after the real one succeeds. A record first made here is read
    // from disk after the file is gone, so it starts out as not existing.
    const int rc = self->base_->xDelete(self->base_, name, syncDir);
    if (rc == SQLITE_OK) {
        if (FileState* state = self->Watched(name)) {
            state->Delete(syncDir != 0);
            self->Notify();
        }
    }
    return rc;
}

void PowerCutVfs::Notify() const {
    if (onOperation_) {
        onOperation_();
    }
}

DiskImage PowerCutVfs::Cut(std::mt19937& random, bool tornWrites) const {
    DiskImage image;
    for (const auto& [path, state] : files_) {
        // A file that has no bytes after the cut, whether never durably created or deleted, is
        // left out of the image.
        if (auto bytes = state->AfterCut(random, tornWrites)) {
            image[state->name] = std::move(*bytes);
        }
    }
    return image;
}

void PowerCutVfs::WriteImage(const DiskImage& image, const fs::path& folder) {
    fs::create_directories(folder);
    // Entries not in the image are removed, so files left by a previous image, such as a journal,
    // cannot reappear.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!image.contains(entry.path().filename().string())) {
            fs::remove_all(entry.path());
        }
    }
    for (const auto& [name, bytes] : image) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::ssize(bytes));
        // A failed write, for example on a full disk, throws instead of leaving a short file
        // behind.
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + (folder / name).string());
        }
    }
}

}  // namespace vantrel::test

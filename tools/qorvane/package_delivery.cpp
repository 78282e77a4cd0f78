#include "package_delivery.h"

#include <unistd.h>
#include <zip.h>

#include <stdexcept>
#include <system_error>
#include <tuple>
#include <vector>

#include "services/file_io.h"

namespace vantrel::qorvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackageSuffix = "_disk.zip";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Name, size and CRC of every entry, in archive order.
using EntryList = std::vector<std::tuple<std::string, zip_uint64_t, zip_uint32_t>>;

EntryList EntriesOf(const fs::path& archive) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        std::string text =
            "cannot open " + archive.string() + " as a zip archive: " + zip_error_strerror(&details);
        zip_error_fini(&details);
        throw std::runtime_error(text);
    }
    EntryList entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0) {
            zip_discard(zip);
            throw std::runtime_error("cannot read the entries of " + archive.string());
        }
        entries.emplace_back(stat.name, stat.size, stat.crc);
    }
    zip_discard(zip);
    return entries;
}

}  // namespace

std::optional<fs::path> NewestAnswerPackage(const fs::path& paperStore) {
    std::optional<fs::path> newest;
    fs::file_time_type newestTime;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(paperStore, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !EndsWith(name, kPackageSuffix)) {
            continue;
        }
        const fs::file_time_type time = entry.last_write_time(error);
        if (!newest || time > newestTime) {
            newest = entry.path();
            newestTime = time;
        }
    }
    return newest;
}

fs::path DeliverPackage(const fs::path& package, const fs::path& collectionFolder) {
    const fs::path target = collectionFolder / package.filename();
    const fs::path partial =
        collectionFolder / ("." + package.filename().string() + ".partial-" + std::to_string(::getpid()));
    try {
        const EntryList original = EntriesOf(package);
        CopyFileReplacing(package, partial);
        if (fs::file_size(partial) != fs::file_size(package)) {
            throw std::runtime_error("the copy in " + collectionFolder.string() + " has another size");
        }
        if (EntriesOf(partial) != original) {
            throw std::runtime_error("the copy in " + collectionFolder.string() +
                                     " differs from the package");
        }
        fs::rename(partial, target);
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    SyncToDisk(target);
    return target;
}

bool CollectionFolderReachable(const fs::path& collectionFolder) {
    std::error_code error;
    return fs::is_directory(collectionFolder, error) && ::access(collectionFolder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace vantrel::qorvane

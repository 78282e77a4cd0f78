#include "package_delivery.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "services/file_compare.h"
#include "services/file_io.h"

namespace vantrel::qorvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackageSuffix = "_disk.zip";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Raises when the file cannot be opened as a zip archive with a consistent directory.
void CheckIsArchive(const fs::path& archive) {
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
    zip_discard(zip);
}

}  // namespace

std::vector<fs::path> AnswerPackages(const fs::path& paperStore) {
    std::vector<fs::path> packages;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(paperStore, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && !name.starts_with(".") && EndsWith(name, kPackageSuffix)) {
            packages.push_back(entry.path());
        }
    }
    std::sort(packages.begin(), packages.end());
    return packages;
}

bool AlreadyDelivered(const fs::path& package, const fs::path& collectionFolder) {
    const fs::path copy = collectionFolder / package.filename();
    std::error_code error;
    if (!fs::is_regular_file(copy, error) || fs::file_size(copy, error) != fs::file_size(package)) {
        return false;
    }
    try {
        return SameFileContents(package, copy);
    } catch (const std::exception&) {
        return false;  // a copy that cannot be read is delivered again
    }
}

fs::path DeliverPackage(const fs::path& package, const fs::path& collectionFolder) {
    const fs::path target = collectionFolder / package.filename();
    const fs::path partial =
        collectionFolder / ("." + package.filename().string() + ".partial-" + std::to_string(::getpid()));
    try {
        CheckIsArchive(package);
        CopyFileReplacing(package, partial);
        if (!SameFileContents(package, partial)) {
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

DeliveryReport DeliverMissingPackages(const fs::path& paperStore, const fs::path& collectionFolder) {
    DeliveryReport report;
    const std::vector<fs::path> packages = AnswerPackages(paperStore);
    if (packages.empty()) {
        report.failures.push_back("no answer package in " + paperStore.string());
    }
    for (const fs::path& package : packages) {
        try {
            if (!AlreadyDelivered(package, collectionFolder)) {
                report.delivered.push_back(DeliverPackage(package, collectionFolder));
            }
        } catch (const std::exception& error) {
            report.failures.push_back(package.filename().string() + ": " + error.what());
        }
    }
    return report;
}

bool CollectionFolderReachable(const fs::path& collectionFolder) {
    std::error_code error;
    return fs::is_directory(collectionFolder, error) && ::access(collectionFolder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace vantrel::qorvane

#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <zip.h>

#include "platform/memory_zip_source.h"

namespace vantrel::platform {

// A zip package (an office document) held in memory and changed part by part. Parts that are not put
// again are carried over as they are, compressed data and order untouched; new parts go at the end.
// Part names are compared without regard to ASCII case, as package readers do.
class ZipPackage {
  public:
    // Raises PlatformError when bytes are not a zip archive.
    explicit ZipPackage(std::string bytes);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool Has(std::string_view name) const;
    // The part's bytes; nothing when the package has no such part. Raises PlatformError when it cannot
    // be read.
    std::optional<std::string> Read(std::string_view name) const;
    // Replaces the part or adds it.
    void Put(std::string_view name, std::string bytes);
    // The bytes of the changed package; the object is of no further use. Raises PlatformError.
    std::string Finish();

  private:
    MemoryZipSource source_;  // outlives the archive: the destructor discards the archive first
    zip_t* archive_ = nullptr;
    std::deque<std::string> pending_;  // bytes of put parts, read when the package is finished
};

}  // namespace vantrel::platform

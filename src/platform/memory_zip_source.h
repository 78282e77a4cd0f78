#pragma once

#include <string>

#include <zip.h>

namespace vantrel::platform {

// A zip source over bytes in memory that libzip may read an archive from and write the changed archive
// into. Written bytes go to a buffer of their own and replace the content only when libzip commits them;
// the original bytes are never handed to libzip to keep or free. (libzip's own buffer source, written in
// place, may free memory it does not own.)
class MemoryZipSource {
  public:
    explicit MemoryZipSource(std::string bytes);
    // Releases this object's reference to the source; an archive opened on it must be closed or discarded
    // before.
    ~MemoryZipSource();
    MemoryZipSource(const MemoryZipSource&) = delete;
    MemoryZipSource& operator=(const MemoryZipSource&) = delete;

    // The source; nullptr when it could not be made.
    zip_source_t* get() const { return source_; }
    // The content: the bytes given, or those of the last committed write.
    std::string& content() { return content_; }

  private:
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Fail(int code);

    std::string content_;
    std::string written_;
    zip_uint64_t readOffset_ = 0;
    zip_uint64_t writeOffset_ = 0;
    zip_error_t error_{};
    zip_source_t* source_ = nullptr;
};

}  // namespace vantrel::platform

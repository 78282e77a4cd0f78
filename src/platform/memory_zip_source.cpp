/*
 * Adapts an in-memory string to libzip's callback source. The constructor registers the static
 * Callback with this object as its state. libzip then drives Handle with commands to open, read,
 * seek and stat, and for writing to begin, write, commit or roll back. Reads walk content_ by
 * readOffset_, and writes fill written_ by writeOffset_.
 */
#include "platform/memory_zip_source.h"

#include <algorithm>
#include <cstring>

namespace vantrel::platform {

MemoryZipSource::MemoryZipSource(std::string bytes) : content_(std::move(bytes)) {
    zip_error_init(&error_);
    // If creation fails, source_ stays null and get() reports that. The destructor then skips the
    // free.
    source_ = zip_source_function_create(&MemoryZipSource::Callback, this, nullptr);
}

MemoryZipSource::~MemoryZipSource() {
    if (source_ != nullptr) {
        zip_source_free(source_);
    }
    zip_error_fini(&error_);
}

zip_int64_t MemoryZipSource::Callback(void* state, void* data, zip_uint64_t length,
                                      zip_source_cmd_t command) {
    return static_cast<MemoryZipSource*>(state)->Handle(data, length, command);
}

// Records the code so that a later ZIP_SOURCE_ERROR command can report it, and returns -1, which
// libzip reads as failure.
zip_int64_t MemoryZipSource::Fail(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
}

zip_int64_t MemoryZipSource::Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
        case ZIP_SOURCE_OPEN:
            readOffset_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Both sides are clamped to the bytes that remain. At offset 8 of 10 bytes, a request
            // for 100 copies 2. At or past the end it copies 0, which libzip takes as end of data.
            const zip_uint64_t count = std::min<zip_uint64_t>(
                length, content_.size() - std::min<zip_uint64_t>(readOffset_, content_.size()));
            if (count > 0) {
                std::memcpy(data, content_.data() + readOffset_, count);
            }
            readOffset_ += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
            if (stat == nullptr) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = content_.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            return 0;  // the state belongs to this object
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t offset =
                zip_source_seek_compute_offset(readOffset_, content_.size(), data, length, &error_);
            if (offset < 0) {
                return -1;
            }
            readOffset_ = static_cast<zip_uint64_t>(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(readOffset_);
        case ZIP_SOURCE_BEGIN_WRITE:
            written_.clear();
            writeOffset_ = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            // A seek past the end leaves a gap. It is filled with zero bytes first, so that
            // writeOffset_ is a valid position for replace.
            if (writeOffset_ > written_.size()) {
                written_.resize(writeOffset_, '\0');
            }
            // Overwrites the bytes already there and appends the rest. For example, at offset 4 of
            // 6 bytes, writing 5 replaces 2 and adds 3, which leaves 9.
            written_.replace(writeOffset_, std::min<zip_uint64_t>(length, written_.size() - writeOffset_),
                             static_cast<const char*>(data), length);
            writeOffset_ += length;
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t offset =
                zip_source_seek_compute_offset(writeOffset_, written_.size(), data, length, &error_);
            if (offset < 0) {
                return -1;
            }
            writeOffset_ = static_cast<zip_uint64_t>(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(writeOffset_);
        case ZIP_SOURCE_COMMIT_WRITE:
            content_ = std::move(written_);
            written_.clear();
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            written_.clear();
            return 0;
        case ZIP_SOURCE_REMOVE:
            content_.clear();
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
    }
}

}  // namespace vantrel::platform

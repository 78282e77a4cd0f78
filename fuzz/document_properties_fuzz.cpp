// Documents of examinees and materials (OLE2 compound files, Office Open XML and OpenDocument packages)
// given to the property writer: it marks them or refuses them unchanged; a marked document reads again,
// gives back its new Comments and keeps every other part as it was.
#include <gsf/gsf.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_sandbox.h"
#include "platform/compound_summary.h"
#include "platform/document_properties.h"
#include "services/file_io.h"

namespace {

namespace fs = std::filesystem;
using vantrel::fuzz::Fail;

// Mixes non-ASCII text with the XML-special characters <, & and " so that the writer's escaping is
// exercised; the name 张三 inside it is also how CheckPackageKept recognises the part that now holds
// the comments.
const std::string Comments = "1001 张三 <备注> & \"引号\"";
const std::string Keywords = "考试;标记";

// Streams of a compound file by path ("storage/stream"); nothing when the library cannot read it all.
using Streams = std::map<std::string, std::string>;

// Walks a storage recursively and records each stream under its '/'-joined path; it stops with
// false at the first child without a name or with an unreadable stream, and it releases every
// child it takes.
bool ReadStorage(GsfInfile* storage, const std::string& prefix, Streams& streams) {
    const int children = gsf_infile_num_children(storage);
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(storage, i);
        GsfInput* child = gsf_infile_child_by_index(storage, i);
        if (name == nullptr || child == nullptr) {
            if (child != nullptr) {
                g_object_unref(child);
            }
            return false;
        }
        const std::string path = prefix + name;
        bool ok = true;
        // A child that reports zero or more children is handled as a storage, so an empty storage
        // adds no entry at all.
        if (gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            ok = ReadStorage(GSF_INFILE(child), path + "/", streams);
        } else {
            std::string bytes(static_cast<std::size_t>(gsf_input_size(child)), '\0');
            // An empty stream needs no read; any other stream must be read whole in one call, and
            // a null result from that call means failure.
            ok = bytes.empty() ||
                 gsf_input_read(child, bytes.size(), reinterpret_cast<guint8*>(bytes.data())) != nullptr;
            // The bytes are stored even after a failed read, but the false result makes
            // CompoundStreams drop the whole map.
            streams[path] = std::move(bytes);
        }
        g_object_unref(child);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Reads the document in place from memory, because FALSE tells gsf not to free the buffer, so the
// string must outlive the input; returns nothing when the bytes are not a compound file or any
// stream fails to read.
std::optional<Streams> CompoundStreams(const std::string& document) {
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(document.data()),
                                           static_cast<gsf_off_t>(document.size()), FALSE);
    GError* error = nullptr;
    GsfInfile* infile = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (infile == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    Streams streams;
    const bool ok = ReadStorage(infile, "", streams);
    g_object_unref(infile);
    return ok ? std::optional<Streams>(std::move(streams)) : std::nullopt;
}

void CheckCompoundKept(const std::string& original, const std::string& marked) {
    std::optional<Streams> before = CompoundStreams(original);
    if (!before) {
        // Only inputs whose every stream reads here are compared, so a document that fails this
        // reader is never checked for kept streams.
        return;  // the writer read what this reader could not: nothing to compare with
    }
    std::optional<Streams> after = CompoundStreams(marked);
    if (!after) {
        Fail("the marked compound document cannot be read");
    }
    // The summary information stream is removed from both maps before comparing, so every other
    // stream, including any document summary, must come back byte for byte.
    before->erase("\005SummaryInformation");
    after->erase("\005SummaryInformation");
    if (*before != *after) {
        Fail("the marked compound document lost or changed streams");
    }
}

// A zip archive read from memory; closed when it goes.
struct ZipReader {
    // Leaves archive null when either the source or the open fails; on a failed open the source is
    // freed here, since no archive took it. The buffer is neither copied nor freed, so bytes must
    // outlive the reader.
    explicit ZipReader(const std::string& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source != nullptr) {
            archive = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (archive == nullptr) {
                zip_source_free(source);
            }
        }
        zip_error_fini(&error);
    }
    ~ZipReader() {
        if (archive != nullptr) {
            zip_discard(archive);
        }
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Refuses entries without a known size or larger than 64 MiB, and accepts one only when
    // exactly its stated size reads and a further one-byte read returns 0, so an entry longer than
    // it claims counts as unreadable.
    std::optional<std::string> Read(zip_int64_t index) const {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > (64u << 20)) {
            return std::nullopt;
        }
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) {
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), bytes.size());
        char more = 0;
        const bool whole = read == static_cast<zip_int64_t>(bytes.size()) && zip_fread(file, &more, 1) == 0;
        zip_fclose(file);
        return whole ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
    }

    zip_t* archive = nullptr;
};

// Compares after folding only the name's ASCII capitals to lower case, because the listed names
// are already lower case: "[Content_Types].xml" and "META-INF/manifest.xml" both match.
bool IsListPart(std::string_view name) {
    for (std::string_view list :
         {"[content_types].xml", "_rels/.rels", "meta.xml", "meta-inf/manifest.xml"}) {
        if (name.size() == list.size() &&
            std::equal(name.begin(), name.end(), list.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

// Every part that reads in the original is in the marked package with the same bytes, except the package's
// lists of parts and the part that now holds the comments.
void CheckPackageKept(const std::string& original, const std::string& marked) {
    const ZipReader before(original);
    const ZipReader after(marked);
    if (before.archive == nullptr) {
        return;
    }
    if (after.archive == nullptr) {
        Fail("the marked package cannot be opened");
    }
    const zip_int64_t entries = zip_get_num_entries(before.archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(before.archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // A name that locates to another index is a duplicate and is skipped, so only the entry
        // the name lookup finds is compared; unnamed entries and the package's part lists are
        // skipped as well.
        if (name == nullptr || zip_name_locate(before.archive, name, ZIP_FL_ENC_RAW) != i ||
            IsListPart(name)) {
            continue;
        }
        const std::optional<std::string> bytes = before.Read(i);
        if (!bytes) {
            continue;
        }
        // The lookup ignores case, so a part written back with different capitals still counts as
        // kept.
        const zip_int64_t found = zip_name_locate(after.archive, name, ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
        const std::optional<std::string> kept = found < 0 ? std::nullopt : after.Read(found);
        if (!kept) {
            Fail(std::string("the marked package lost the part ") + name);
        }
        // A changed part is accepted only when it contains 张三, which marks it as the part that now
        // holds the new comments.
        if (*kept != *bytes && kept->find("张三") == std::string::npos) {
            Fail(std::string("the marked package changed the part ") + name);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Starts each input from an empty scratch folder, so files left by the previous input cannot
    // affect this one.
    vantrel::fuzz::ClearScratch();
    const std::string original(vantrel::fuzz::AsText(data, size));
    const fs::path file = vantrel::fuzz::WriteScratchFile("document", original);
    vantrel::platform::OfficeDocumentProperties properties;
    // Reading the unmarked document may throw std::runtime_error, which is ignored; its result is
    // not used.
    try {
        properties.ReadComments(file);
    } catch (const std::runtime_error&) {
    }
    try {
        properties.WriteSummary(file, Comments, Keywords);
    } catch (const std::runtime_error&) {
        // A refusal must leave the file exactly as it was written, byte for byte.
        if (vantrel::ReadWholeFile(file) != original) {
            Fail("a refused document was changed");
        }
        return 0;
    }
    const std::string marked = vantrel::ReadWholeFile(file);
    std::string comments;
    try {
        comments = properties.ReadComments(file);
    } catch (const std::runtime_error& e) {
        Fail(std::string("a marked document does not read again: ") + e.what());
    }
    if (comments != Comments) {
        Fail("a marked document gives back other Comments: " + comments);
    }
    // Which check runs depends on whether the original looks like a compound file; other inputs
    // that libzip cannot open return early inside CheckPackageKept.
    if (vantrel::platform::IsCompoundFile(original)) {
        CheckCompoundKept(original, marked);
    } else {
        CheckPackageKept(original, marked);
    }
    return 0;
}

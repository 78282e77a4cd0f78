/*
 * Reads and rewrites the summary property set of compound documents through libgsf, entirely in
 * memory. WithCompoundSummary opens the document and builds new summary bytes with the comments
 * and keywords replaced and the code page dropped. It then copies every storage and stream into a
 * fresh compound file, putting the new summary in place of the old one or adding it.
 * CompoundComments reads the comments property back. Each public call holds a WarningTrap for its
 * whole run so that library warnings become PlatformError. GLib objects and errors sit in
 * unique_ptrs, so each is released on every path, including throws.
 */
#include "platform/compound_summary.h"

#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <array>
#include <cstring>
#include <memory>

#include "platform/platform_error.h"
#include "platform/property_set_layout.h"

namespace vantrel::platform {
namespace {

constexpr std::string_view CompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The stream name begins with the character of code 5 and is compared byte for byte in
// CopyStorage.
constexpr const char* SummaryStream = "\005SummaryInformation";

struct ObjectUnref {
    // Each pointer owns one reference, which is dropped when the pointer goes away.
    void operator()(gpointer object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

void InitLibrary() {
    // A function-local static runs gsf_init once per process, and its initialisation is
    // thread-safe.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;
}

// While alive, the library's warnings and failed checks are collected instead of printed: the library
// reports some failures (a string it cannot encode is written empty) only that way.
class WarningTrap {
  public:
    WarningTrap() {
        // The null domain catches messages logged without a domain of their own.
        for (std::size_t i = 0; i < Domains.size(); ++i) {
            // The handler ids are kept so that the destructor removes exactly these handlers.
            handlers_[i] = g_log_set_handler(Domains[i], Levels, &WarningTrap::Collect, this);
        }
    }
    ~WarningTrap() {
        for (std::size_t i = 0; i < Domains.size(); ++i) {
            g_log_remove_handler(Domains[i], handlers_[i]);
        }
    }
    WarningTrap(const WarningTrap&) = delete;
    WarningTrap& operator=(const WarningTrap&) = delete;

    // Raises PlatformError with the first message collected, if any.
    void ThrowIfWarned(const std::string& what) const {
        if (!first_.empty()) {
            throw PlatformError(what + ": " + first_);
        }
    }

  private:
    static constexpr std::array<const char*, 4> Domains{nullptr, "libgsf", "GLib", "GLib-GObject"};
    static constexpr auto Levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);

    static void Collect(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message,
                        gpointer self) {
        auto* trap = static_cast<WarningTrap*>(self);
        // Only the first message is kept; later ones are dropped.
        if (trap->first_.empty()) {
            trap->first_ = message != nullptr ? message : "unknown problem";
        }
    }

    std::array<guint, Domains.size()> handlers_{};
    std::string first_;
};

std::string Message(GError* error, const char* fallback) {
    return error != nullptr && error->message != nullptr ? error->message : fallback;
}

GsfPtr<GsfInfile> OpenCompound(std::string_view document, GsfPtr<GsfInput>& input) {
    InitLibrary();
    // FALSE means the library does not free the buffer, so document must outlive input. For that
    // reason input is handed out to the caller and lives alongside the returned infile.
    input.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(document.data()),
                                     static_cast<gsf_off_t>(document.size()), FALSE));
    GError* raw = nullptr;
    GsfPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &raw));
    // The error is wrapped at once, so it is freed whether or not the open succeeded.
    const ErrorPtr error(raw);
    if (!infile) {
        throw PlatformError("not a readable compound file: " + Message(raw, "unknown error"));
    }
    return infile;
}

GsfPtr<GsfDocMetaData> ReadSummary(GsfInfile* root) {
    GsfPtr<GsfDocMetaData> meta(gsf_doc_meta_data_new());
    GsfPtr<GsfInput> stream(gsf_infile_child_by_name(root, SummaryStream));
    // A document without a summary stream gives empty metadata, not an error.
    if (stream) {
        const ErrorPtr error(gsf_doc_meta_data_read_from_msole(meta.get(), stream.get()));
        if (error) {
            throw PlatformError("the summary properties cannot be read: " + Message(error.get(), ""));
        }
    }
    return meta;
}

void SetString(GsfDocMetaData* meta, const char* name, const std::string& text) {
    // The value must be zeroed before g_value_init. gsf_doc_meta_data_insert takes ownership of
    // both the copied name and the value.
    auto* value = g_new0(GValue, 1);
    g_value_init(value, G_TYPE_STRING);
    g_value_set_string(value, text.c_str());
    gsf_doc_meta_data_insert(meta, g_strdup(name), value);
}

// The summary property set with the new texts, laid out so that every value is aligned.
std::string SummaryBytes(GsfInfile* root, const std::string& comments, const std::string& keywords) {
    const GsfPtr<GsfDocMetaData> meta = ReadSummary(root);
    // With the stored code page kept, texts it cannot encode would be written empty; without it the
    // library picks one that holds every text and records it.
    gsf_doc_meta_data_remove(meta.get(), GSF_META_NAME_CODEPAGE);
    SetString(meta.get(), GSF_META_NAME_DESCRIPTION, comments);
    SetString(meta.get(), GSF_META_NAME_KEYWORDS, keywords);

    GsfPtr<GsfOutput> memory(gsf_output_memory_new());
    // FALSE selects the summary information set rather than the document summary set.
    if (!gsf_doc_meta_data_write_to_msole(meta.get(), memory.get(), FALSE)) {
        throw PlatformError("the summary properties cannot be written");
    }
    const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    const auto size = static_cast<std::size_t>(gsf_output_size(memory.get()));
    return AlignPropertySet(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

void Write(GsfOutput* output, std::string_view bytes) {
    if (!gsf_output_write(output, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()))) {
        throw PlatformError("a stream of the compound file cannot be written");
    }
}

void Close(GsfOutput* output) {
    // An output that is already closed is skipped, so closing twice does no harm.
    if (!gsf_output_is_closed(output) && !gsf_output_close(output)) {
        throw PlatformError("a stream of the compound file cannot be finished");
    }
}

void CopyClassId(GsfInfile* from, GsfOutfile* to) {
    guint8 classId[16];
    // The class id is copied only when it can be read; otherwise the new entry keeps the library's
    // default.
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), classId)) {
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), classId);
    }
}

// Copies every child of a storage; in the root, the summary stream is replaced by summary (and made when
// missing).
void CopyStorage(GsfInfile* from, GsfOutfile* to, const std::string* summary) {
    CopyClassId(from, to);
    bool summaryWritten = false;
    const int children = gsf_infile_num_children(from);
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(from, i);
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (name == nullptr || !child) {
            throw PlatformError("an entry of the compound file cannot be read");
        }
        // The library reports -1 children for a stream and zero or more for a storage, so this
        // test decides between recursing and copying bytes.
        const bool isStorage = gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        GsfPtr<GsfOutput> copy(gsf_outfile_new_child(to, name, isStorage));
        if (!copy) {
            throw PlatformError("an entry of the compound file cannot be written");
        }
        // summary is passed only at the root, since recursive calls get nullptr. A stream of the
        // same name inside a substorage is therefore copied unchanged.
        if (summary != nullptr && std::strcmp(name, SummaryStream) == 0) {
            Write(copy.get(), *summary);
            summaryWritten = true;
        } else if (isStorage) {
            CopyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(copy.get()), nullptr);
        } else if (!gsf_input_copy(child.get(), copy.get())) {
            throw PlatformError("a stream of the compound file cannot be copied");
        }
        // Each child is finished before the next one is opened.
        Close(copy.get());
    }
    // When the original had no summary stream, the new one is added after all copied entries.
    if (summary != nullptr && !summaryWritten) {
        GsfPtr<GsfOutput> stream(gsf_outfile_new_child(to, SummaryStream, FALSE));
        if (!stream) {
            throw PlatformError("the summary properties cannot be added");
        }
        Write(stream.get(), *summary);
        Close(stream.get());
    }
}

}  // namespace

bool IsCompoundFile(std::string_view bytes) {
    // substr of shorter input returns the whole shorter text, which cannot equal the eight-byte
    // signature, so empty or short input gives false.
    return bytes.substr(0, CompoundSignature.size()) == CompoundSignature;
}

std::string WithCompoundSummary(std::string_view document, const std::string& comments,
                                const std::string& keywords) {
    // The trap stays alive across the whole copy, so a warning raised while writing any stream
    // fails the call.
    const WarningTrap trap;
    GsfPtr<GsfInput> input;
    const GsfPtr<GsfInfile> root = OpenCompound(document, input);
    const std::string summary = SummaryBytes(root.get(), comments, keywords);

    GsfPtr<GsfOutput> memory(gsf_output_memory_new());
    GsfPtr<GsfOutfile> outfile(gsf_outfile_msole_new(memory.get()));
    if (!outfile) {
        throw PlatformError("the compound file cannot be written");
    }
    CopyStorage(root.get(), outfile.get(), &summary);
    // The compound file is closed before the memory output, so its header and directory are in the
    // buffer before the bytes are read.
    Close(GSF_OUTPUT(outfile.get()));
    Close(memory.get());
    // Checked only after both closes, because closing can itself raise warnings.
    trap.ThrowIfWarned("the compound file cannot be written");
    const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    // The bytes are copied into the string before memory releases its buffer.
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(gsf_output_size(memory.get())));
}

std::string CompoundComments(std::string_view document) {
    const WarningTrap trap;
    GsfPtr<GsfInput> input;
    const GsfPtr<GsfInfile> root = OpenCompound(document, input);
    const GsfPtr<GsfDocMetaData> meta = ReadSummary(root.get());
    trap.ThrowIfWarned("the summary properties cannot be read");
    GsfDocProp* comments = gsf_doc_meta_data_lookup(meta.get(), GSF_META_NAME_DESCRIPTION);
    const GValue* value = comments != nullptr ? gsf_doc_prop_get_val(comments) : nullptr;
    // A missing summary stream, a missing comments property, a value that is not a string and a
    // null string all give an empty result.
    if (value == nullptr || !G_VALUE_HOLDS_STRING(value) || g_value_get_string(value) == nullptr) {
        return {};
    }
    return g_value_get_string(value);
}

}  // namespace vantrel::platform

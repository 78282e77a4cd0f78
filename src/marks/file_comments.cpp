/*
 * Hides the digits of the ticket number in a document's summary properties as runs of blanks, and
 * reads them back. addfileComments resolves each listed name inside the folder and hands every
 * plain file to SetFinfo. Failures are swallowed in two places: a name that cannot be resolved in
 * addfileComments, and a write that fails in SetFinfo.
 */
#include "marks/file_comments.h"

#include "marks/material_file.h"
#include "platform/document_properties.h"
#include "services/string_utils.h"

namespace vantrel::marks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FullWidthBlank = "\u3000";

}  // namespace

std::string strtoNonvisible(std::string_view text) {
    std::string encoded;
    // Only digits survive: "A20" gives the same text as "20".
    for (const char c : TrimLowChars(text)) {
        if (c >= '0' && c <= '9') {
            // Digit d becomes d + 1 spaces, so a 0 still leaves a run that is not empty. "20"
            // becomes three spaces, U+3000, one space, U+3000.
            encoded.append(static_cast<std::size_t>(c - '0') + 1, ' ');
            encoded += FullWidthBlank;
        }
    }
    return encoded;
}

std::string NonvisibleToStr(std::string_view text) {
    std::string digits;
    std::size_t blanks = 0;
    // U+3000 takes three bytes in UTF-8, none of them a space. Its first byte closes the run; the
    // other two find no run and add nothing. Three spaces followed by U+3000 decode to "2".
    for (const char c : text) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (blanks > 0) {
            digits += std::to_string(blanks - 1);
        }
        blanks = 0;
    }
    return digits;
}

void SetFinfo(platform::DocumentProperties& properties, const fs::path& file, const std::string& mark) {
    const std::string encoded = strtoNonvisible(mark);
    try {
        // The same text goes into Comments and Keywords; GetFinfo reads only Comments.
        properties.WriteSummary(file, encoded, encoded);
    } catch (const std::exception&) {
        // The file keeps its properties; the other files are marked all the same.
    }
}

std::string GetFinfo(platform::DocumentProperties& properties, const fs::path& file) {
    return NonvisibleToStr(properties.ReadComments(file));
}

void addfileComments(platform::DocumentProperties& properties, const app::ExamSession& session,
                     const std::string& fileList, const std::string& folder) {
    const std::string mark = TrimLowChars(session.ExamineeId);
    for (const std::string& name : SplitTerminatedList(fileList, '|')) {
        try {
            const fs::path file = MaterialFilePath(folder, name);
            std::error_code error;
            // symlink_status makes a symbolic link count as not a plain file, so links are not
            // marked. The error_code overload reports a missing file as not regular instead of
            // raising.
            if (fs::is_regular_file(fs::symlink_status(file, error))) {
                SetFinfo(properties, file, mark);
            }
        } catch (const std::exception&) {
            // a name that points outside the folder is not marked
        }
    }
}

}  // namespace vantrel::marks

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "session/exam_session.h"

namespace vantrel::platform {
class DocumentProperties;
}

namespace vantrel::marks {

// The invisible form of a text: each decimal digit d, in order, becomes d + 1 blanks followed by one
// full-width blank (U+3000); every other character is dropped.
std::string strtoNonvisible(std::string_view text);

// The digits of an invisible text, read byte by byte: each run of blanks that ends at another byte gives
// the digit (run length - 1); a run at the very end gives nothing.
std::string NonvisibleToStr(std::string_view text);

// Writes the invisible form of mark into the document's Comments and Keywords and saves it. A file whose
// properties cannot be written (not a document, read-only, open elsewhere) keeps them; nothing is raised.
void SetFinfo(platform::DocumentProperties& properties, const std::filesystem::path& file,
              const std::string& mark);

// The digits held invisibly in the document's Comments. Raises when the properties cannot be read.
std::string GetFinfo(platform::DocumentProperties& properties, const std::filesystem::path& file);

// Writes the examinee's ticket number into the document summary properties of every listed material file
// ("|"-terminated names) that exists in folder. Names that cannot be used and files that cannot be marked
// are skipped.
void addfileComments(platform::DocumentProperties& properties, const app::ExamSession& session,
                     const std::string& fileList, const std::string& folder);

}  // namespace vantrel::marks

#pragma once

#include <string>
#include <vector>

#include "session/app_context.h"

namespace vantrel::console {

// One file the invigilator can hand out again: an entry of a material archive, or a material row that is
// a file of its own.
struct MaterialRow {
    std::string caption;      // running number: the entry's position in its archive plus the rows before
    std::string entryName;    // stored name inside the archive, or the file's name
    std::string fileId;       // fiid of the material row
    std::string archivePath;  // the archive unpacked into the working folder; empty for a file of its own
};

// Every file of the current paper's materials, in the order of the paper bank's rows: the entries of each
// material archive (folder entries skipped but counted) and each material that is a file of its own. Unpacks
// the paper bank when it is missing and releases it at the end; writes nothing into the examinee folder.
// Raises on failure (the paper bank stays unpacked then).
std::vector<MaterialRow> ListMaterials(app::AppContext& context);

// A file that could not be handed out, and why.
struct ImportFailure {
    std::string entryName;
    std::string cause;
};

// Writes the chosen files into the examinee folder (a file of the same name is replaced), marks them as
// at paper assembly (bitmap and appended marks for the files of the mark list, document properties for a
// property-marked paper) and records their new write times in the file-time ledger. An archive entry whose
// name would lead outside the examinee folder is refused. One file's failure does not stop the others.
// The paper bank is released at the end, whatever happened.
std::vector<ImportFailure> ImportMaterials(app::AppContext& context, const std::vector<MaterialRow>& chosen);

// The invigilator's message for a file that could not be imported.
std::string ImportFailureText(const app::ExamSession& session, const ImportFailure& failure);

}  // namespace vantrel::console

#pragma once

#include <string>

namespace vantrel {

enum ShellFileOpKind : int { FileOpCopy = 1, FileOpDelete = 2, FileOpMove = 3, FileOpRename = 4 };

// Copies, deletes, moves or renames files and whole folders without prompts. The source may end in a
// wildcard name ("folder/*.*", "folder/*.doc"): then the matching entries of that folder are the source.
// Delete ignores the destination. Any other kind does nothing. Failure raises ServiceError with the
// system's error text and the path concerned.
void ShellFileOp(const std::string& source, const std::string& destination, int kind);

}  // namespace vantrel

#pragma once

// Names of entries being packed: two files of a folder may come to one stored name ("a/b.txt" and a file
// literally called "a\b.txt", "x.txt" and "..\x.txt"); one of them must not silently replace the other.

#include <string>
#include <vector>

namespace vantrel::zip_detail {

struct PackedName {
    // The stored name without a trailing "/".
    std::string name;
    bool folder = false;
    // The stored name spells the entry's own path; false when a "\" in a file or folder name was read as
    // a separator or a ".." part dropped on the way to it.
    bool exact = true;
};

enum class PackedNameFate {
    Keep,
    Duplicate,  // a folder whose name another folder already holds: the folder is added once
    Clash,      // another entry holds the name, or an entry of the name is a file above it: left out
};

// Decides, for entries given in walk order, which can share one archive: no file shares its name with
// another entry, and nothing lies below a file. Entries under their exact name go first, so a file never
// loses its own name to one whose name was made from backslashes.
std::vector<PackedNameFate> ResolveNameClashes(const std::vector<PackedName>& entries);

}  // namespace vantrel::zip_detail

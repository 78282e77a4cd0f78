#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::test {

// Office documents made from scratch for the tests of document properties.

// The class id of the root storage of WriteCompoundDocument's files (16 bytes).
extern const std::string CompoundRootClassId;

// An OLE2 compound document: a summary property set with a title, stored in codePage (none when
// codePage is empty), a "WordDocument" stream of 5000 patterned bytes, and a storage "ObjectPool" holding
// a storage "_1" with a small stream "\001Ole". The root storage has CompoundRootClassId.
void WriteCompoundDocument(const std::filesystem::path& file, std::optional<int> codePage,
                           const std::string& title = "试卷说明");

// A word-processing package: content types, relationships, a document part, and (when asked) a core
// properties part with a title, an old description and two keywords.
void WriteWordPackage(const std::filesystem::path& file, bool withCoreProperties);

// An OpenDocument text: "mimetype" first and stored, manifest, content, and (when asked) meta.xml with
// a generator, an old description and two keywords.
void WriteTextDocument(const std::filesystem::path& file, bool withMeta);

// Runs the system's python3 (the one Debian's python3-olefile belongs to) with a script and arguments;
// its standard output, or nothing when it fails (its error output then goes to the test log).
std::optional<std::string> RunPython(const std::string& script, const std::string& arguments);

}  // namespace vantrel::test

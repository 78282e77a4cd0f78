#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// Office documents made from scratch for the tests of document properties.

// The class id of the root storage of WriteCompoundDocument's files (16 bytes).
extern const std::string CompoundRootClassId;

// An OLE2 compound document: a summary property set with a title, stored in codePage (none when
// codePage is empty), a "WordDocument" stream of wordDocumentBytes patterned bytes, and a storage
// "ObjectPool" holding a storage "_1" with a small stream "\001Ole". The root storage has
// CompoundRootClassId.
void WriteCompoundDocument(const std::filesystem::path& file, std::optional<int> codePage,
                           const std::string& title = "试卷说明", std::size_t wordDocumentBytes = 5000);

// A word-processing package: content types, relationships, a document part, and (when asked) a core
// properties part with a title, an old description and two keywords.
void WriteWordPackage(const std::filesystem::path& file, bool withCoreProperties);

// An OpenDocument text: "mimetype" first and stored, manifest, content, and (when asked) meta.xml with
// a generator, an old description and two keywords.
void WriteTextDocument(const std::filesystem::path& file, bool withMeta);

// Packages written by Python's zipfile (Deflate), not by us, into folder: word-processing packages with
// the core properties part first, last or absent, with default-namespace roots, other prefixes and CRLF
// line breaks; OpenDocument texts with meta.xml last or absent; a spreadsheet of each family without its
// summary part. Each document's body holds ForeignContent(name). Returns the file names.
std::vector<std::string> WriteForeignPackages(const std::filesystem::path& folder);
std::string ForeignContent(const std::string& name);

// Grows every .docx and .odt of folder to the size of real material (Python's zipfile rewrites each one
// with its entries in their order): the body gets paragraphs paragraphs of about 500 bytes of text, and a
// picture of pictureBytes random bytes follows the body part.
void GrowPackages(const std::filesystem::path& folder, std::size_t paragraphs, std::size_t pictureBytes);

// Runs work in a forked child; true when it ran to its end there (no exception, no signal such as the abort
// of a memory fault). What work changes on disk stays; nothing else of the child does.
bool RunsToTheEndInAChild(const std::function<void()>& work);

// Runs the system's python3 (the one Debian's python3-olefile belongs to) with a script and arguments;
// its standard output, or nothing when it fails (its error output then goes to the test log).
std::optional<std::string> RunPython(const std::string& script, const std::string& arguments);

}  // namespace vantrel::test

// Archives from outside: paper packages and environment packages (with the exam's password), material
// archives (without one). Whatever the archive holds, nothing may be written outside the destination, no
// link may be made, and no partly written file may be left behind, whether the archive was refused or not.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_sandbox.h"
#include "services/archive.h"
#include "services/service_error.h"

namespace {

namespace fs = std::filesystem;
using vantrel::fuzz::Fail;
using vantrel::fuzz::ListTree;
using vantrel::fuzz::ScratchFolder;

template <typename Extract>
void ExtractChecked(const fs::path& archive, const char* what, Extract extract) {
    const fs::path destination = ScratchFolder() / "out";
    fs::remove_all(destination);
    fs::create_directory(destination);
    try {
        extract(archive, destination);
    } catch (const vantrel::ServiceError&) {
    }
    const std::string outside = ListTree(ScratchFolder());
    const std::string inside = ListTree(destination);
    if (inside.find(".vantrel-part-") != std::string::npos) {
        Fail(std::string(what) + " left a partly written file behind:\n" + inside);
    }
    if (inside.find(" (link)") != std::string::npos) {
        Fail(std::string(what) + " made a link:\n" + inside);
    }
    std::string expectedOutside = "in.zip\nout\n";
    for (std::size_t start = 0; start < inside.size();) {
        const std::size_t end = inside.find('\n', start);
        expectedOutside += "out/" + inside.substr(start, end - start + 1);
        start = end + 1;
    }
    if (outside != expectedOutside) {
        Fail(std::string(what) + " wrote outside its destination:\n" + outside);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::ClearScratch();
    const fs::path archive = vantrel::fuzz::WriteScratchFile("in.zip", vantrel::fuzz::AsText(data, size));

    std::vector<vantrel::ArchiveEntryRow> rows;
    try {
        vantrel::ListArchiveEntries(rows, archive, "1");
    } catch (const vantrel::ServiceError&) {
    }
    vantrel::CanOpenArchive(archive);
    ExtractChecked(archive, "the package",
                   [](const fs::path& a, const fs::path& d) { vantrel::UnzipAll(a, d); });
    ExtractChecked(archive, "the material archive",
                   [](const fs::path& a, const fs::path& d) { vantrel::UnzipAllPlain(a, d); });
    ExtractChecked(archive, "the matching entries",
                   [](const fs::path& a, const fs::path& d) { vantrel::UnzipMatching(a, d, "*.t?t"); });
    return 0;
}

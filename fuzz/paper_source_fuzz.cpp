// Paper sources given to the preparation tool: read or refused with a message, never more. The files a
// source may name (pictures, materials) lie beside it as in the tool's tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_sandbox.h"
#include "prepare/paper_source.h"
#include "prepare/paper_source_parser.h"

namespace {

void WriteSourceFiles() {
    using vantrel::fuzz::WriteScratchFile;
    std::filesystem::create_directories(vantrel::fuzz::ScratchFolder() / "material");
    std::filesystem::create_directories(vantrel::fuzz::ScratchFolder() / "pics");
    WriteScratchFile("material/a.txt", "text material");
    WriteScratchFile("material/b.txt", "second");
    WriteScratchFile("pics/q1.bmp", std::string("BM") + std::string(60, '\0'));
    WriteScratchFile("pics/bad.bmp", "GIF89a");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (WriteSourceFiles(), true);
    (void)ready;
    try {
        vantrel::prepare::ParsePaperSource(std::string(vantrel::fuzz::AsText(data, size)),
                                           vantrel::fuzz::ScratchFolder(), "paper.yaml");
    } catch (const vantrel::prepare::PrepareError&) {
    }
    return 0;
}

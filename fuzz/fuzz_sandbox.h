#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// A private scratch folder for the targets that read files, on a memory file system when the machine has
// one (/dev/shm), so that inputs and what is made of them cost no disk writes. Made on first use and removed
// when the process ends normally.
const std::filesystem::path& ScratchFolder();

// Empties the scratch folder.
void ClearScratch();

// Writes bytes to a file in the scratch folder and returns its path.
std::filesystem::path WriteScratchFile(std::string_view name, std::string_view bytes);

// Every path below folder (recursively), relative to it, in a fixed order; links are listed, not followed.
std::string ListTree(const std::filesystem::path& folder);

// The fuzzer's bytes as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Ends the process with a message, so that libFuzzer keeps the input: for a broken promise of the code
// under test that is not a memory error.
[[noreturn]] void Fail(const std::string& what);

}  // namespace vantrel::fuzz

/*
 * Gives the fuzz targets one scratch folder per process, made on first use by ScratchFolder and
 * removed by an exit handler after a normal end. Targets empty it with ClearScratch before each
 * input, put the input there as a file with WriteScratchFile, and can list what was made there
 * with ListTree. Fail stops the process with a message so that the input is kept.
 */
#include "fuzz_sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

namespace vantrel::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path MakeScratchFolder() {
    std::error_code error;
    // Uses /dev/shm only when it is a directory; if the check itself fails, the error leaves the
    // result false and the system temporary folder is used.
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "vantrel-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder with owner-only access, so the
    // filled pattern is the returned path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make a scratch folder in " + base.string());
    }
    return pattern;
}

}  // namespace

const fs::path& ScratchFolder() {
    // The static is made once, on the first call; the exit handler calls ScratchFolder again and
    // so gets the same already-made path.
    static const fs::path folder = [] {
        fs::path made = MakeScratchFolder();
        std::atexit([] {
            std::error_code error;
            fs::remove_all(ScratchFolder(), error);
        });
        return made;
    }();
    return folder;
}

void ClearScratch() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ScratchFolder(), error)) {
        std::error_code ignored;
        // Owner permissions are added first so that entries a target made read-only or
        // unsearchable can still be removed; all errors are ignored.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(entry.path(), ignored);
    }
}

fs::path WriteScratchFile(std::string_view name, std::string_view bytes) {
    const fs::path file = ScratchFolder() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        Fail("cannot write " + file.string());
    }
    return file;
}

std::string ListTree(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // Iteration stops at the first error. The std::set gives a sorted order that does not depend
    // on the order in which the directory yields its entries.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        const bool link = it->is_symlink(error);
        names.insert(it->path().lexically_relative(folder).string() + (link ? " (link)" : ""));
    }
    std::string list;
    for (const std::string& name : names) {
        list += name + '\n';
    }
    return list;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::fflush(stderr);
    // abort rather than exit, so libFuzzer treats the run as a crash and keeps the input; exit
    // handlers do not run, so the scratch folder is left in place.
    std::abort();
}

}  // namespace vantrel::fuzz

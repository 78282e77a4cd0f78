/*
 * Tests of RuntimeDir and EnsurePrivateDir. The runtime folder is taken from VANTREL_RUNTIME_DIR,
 * or otherwise a "vantrel" folder under XDG_RUNTIME_DIR, and it ends up with mode 0700.
 * EnsurePrivateDir narrows a too-open folder of the current user, and refuses a symlink, a regular
 * file, a folder whose parent is missing and, when run as root, a folder owned by another user.
 */
#include "platform/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform_error.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// lstat reports a symlink's own mode, not its target's; masking with 07777 keeps the setuid,
// setgid and sticky bits, so a comparison with 0700 also requires those bits to be clear.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(RuntimeDir, ComesFromTheEnvironmentAndIsPrivate) {
    const test::TempDir temp;
    {
        const ScopedEnv own("VANTREL_RUNTIME_DIR", (temp / "own").c_str());
        EXPECT_EQ(RuntimeDir(), temp / "own");
        EXPECT_EQ(ModeOf(temp / "own"), 0700u);
    }
    // With VANTREL_RUNTIME_DIR given nullptr, the expected path is XDG_RUNTIME_DIR plus "vantrel".
    const ScopedEnv own("VANTREL_RUNTIME_DIR", nullptr);
    const ScopedEnv xdg("XDG_RUNTIME_DIR", temp.path().c_str());
    EXPECT_EQ(RuntimeDir(), temp / "vantrel");
    EXPECT_EQ(ModeOf(temp / "vantrel"), 0700u);
}

TEST(RuntimeDir, OwnFolderIsMadePrivateOthersAreRefused) {
    const test::TempDir temp;
    const fs::path open = temp / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    // A folder of the current user with mode 0777 is narrowed to 0700, and its path is returned
    // unchanged.
    EXPECT_EQ(EnsurePrivateDir(open), open);
    EXPECT_EQ(ModeOf(open), 0700u);

    fs::create_directory_symlink(open, temp / "link");
    test::WriteFile(temp / "file", "");
    // The symlink points to a valid private folder, yet it is refused.
    EXPECT_THROW(EnsurePrivateDir(temp / "link"), PlatformError);
    EXPECT_THROW(EnsurePrivateDir(temp / "file"), PlatformError);
    // A missing parent is an error; EnsurePrivateDir does not create intermediate folders.
    EXPECT_THROW(EnsurePrivateDir(temp / "no-parent" / "folder"), PlatformError);

    // Only root may give a folder to another owner, so the foreign-owner case runs only then.
    if (::geteuid() == 0) {
        const fs::path foreign = temp / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
        ::chmod(foreign.c_str(), 0700);
        try {
            EnsurePrivateDir(foreign);
            ADD_FAILURE() << "a folder of another user was accepted";
        } catch (const PlatformError& error) {
            // The error message must name the refused folder.
            EXPECT_NE(std::string(error.what()).find(foreign.string()), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace vantrel::platform

/*
 * Checks FileShareLock, a shared lock held on a file while it is read, against the flock tool
 * acting as a writer that wants an exclusive lock. Open returns null when the lock cannot be had
 * and a holder otherwise. Several holders may coexist, and a writer gets the file only after the
 * last one is released. IsLockedByOthers reports whether such a writer would be refused.
 */
#include "platform/file_share_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include "platform/unique_fd.h"
#include "support/package_tools.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

// Asked by another program the way a writer that respects the lock asks: util-linux flock(1) for the
// exclusive lock without waiting (exit status 0 when it got it, 9 when someone holds it).
int OtherWriterLockStatus(const std::filesystem::path& file) {
    int status = 0;
    // The tool takes the lock, runs true and lets go, so it never holds the lock beyond the call.
    test::CommandOutput(
        "flock --nonblock --exclusive --conflict-exit-code 9 " + test::Quoted(file.string()) + " true",
        &status);
    return status;
}

TEST(FileShareLock, KeepsWritersOutWhileHeld) {
    const test::TempDir temp;
    const auto package = temp / "vtrlqpaper.ZIP";
    test::WriteFile(package, "PK");
    // Asserted rather than skipped, because without the tool the test cannot tell held from free.
    ASSERT_TRUE(test::HasProgram("flock"));
    EXPECT_EQ(OtherWriterLockStatus(package), 0);
    // Checked before any Open, while the file is free.
    EXPECT_FALSE(FileShareLock::IsLockedByOthers(package));

    auto lock = FileShareLock::Open(package);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(OtherWriterLockStatus(package), 9);
    EXPECT_TRUE(FileShareLock::IsLockedByOthers(package));
    auto secondReader = FileShareLock::Open(package);  // readers share
    EXPECT_NE(secondReader, nullptr);

    // Releasing the first holder must not free the file while the second still holds its own lock.
    lock.reset();
    EXPECT_EQ(OtherWriterLockStatus(package), 9) << "the second reader still holds it";
    secondReader.reset();
    EXPECT_EQ(OtherWriterLockStatus(package), 0);
    EXPECT_FALSE(FileShareLock::IsLockedByOthers(package));
}

TEST(FileShareLock, GivesNothingForAMissingFileOrWhileAWriterHoldsIt) {
    const test::TempDir temp;
    // A missing file gives neither a holder nor a locked answer.
    EXPECT_EQ(FileShareLock::Open(temp / "missing"), nullptr);
    EXPECT_FALSE(FileShareLock::IsLockedByOthers(temp / "missing"));

    const auto package = temp / "vtrlqpaper.ZIP";
    test::WriteFile(package, "PK");
    const UniqueFd writer(::open(package.c_str(), O_RDWR | O_CLOEXEC));
    // flock locks belong to the open file, so this separate descriptor conflicts even within one
    // process, and Open must fail while it is held.
    ASSERT_EQ(::flock(writer.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(FileShareLock::Open(package), nullptr);
}

}  // namespace
}  // namespace vantrel::platform

#include "platform/file_share_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

TEST(FileShareLock, KeepsWritersOutWhileHeld) {
    const test::TempDir temp;
    const auto package = temp / "vtrlqpaper.ZIP";
    test::WriteFile(package, "PK");
    EXPECT_FALSE(FileShareLock::IsLockedByOthers(package));

    auto lock = FileShareLock::Open(package);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(FileShareLock::IsLockedByOthers(package));
    auto secondReader = FileShareLock::Open(package);  // readers share
    EXPECT_NE(secondReader, nullptr);

    lock.reset();
    secondReader.reset();
    EXPECT_FALSE(FileShareLock::IsLockedByOthers(package));
}

TEST(FileShareLock, GivesNothingForAMissingFileOrWhileAWriterHoldsIt) {
    const test::TempDir temp;
    EXPECT_EQ(FileShareLock::Open(temp / "missing"), nullptr);
    EXPECT_FALSE(FileShareLock::IsLockedByOthers(temp / "missing"));

    const auto package = temp / "vtrlqpaper.ZIP";
    test::WriteFile(package, "PK");
    const UniqueFd writer(::open(package.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(FileShareLock::Open(package), nullptr);
}

}  // namespace
}  // namespace vantrel::platform

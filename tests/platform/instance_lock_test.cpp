/*
 * Checks InstanceLock, which allows one holder per name in a given folder. TryAcquire returns a
 * holder, or null when the name is taken, and throws PlatformError for names that are not a single
 * path part. A name is freed when its holder is destroyed or its process dies.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform_error.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

TEST(InstanceLock, OnlyOneHolderAtATime) {
    const test::TempDir folder;
    auto first = InstanceLock::TryAcquire("Vantrel", folder.path());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(InstanceLock::TryAcquire("Vantrel", folder.path()), nullptr);
    // Different names lock independently.
    EXPECT_NE(InstanceLock::TryAcquire("Other", folder.path()), nullptr);
    first.reset();
    EXPECT_NE(InstanceLock::TryAcquire("Vantrel", folder.path()), nullptr);

    // Empty, dot, dot-dot and a name with a slash are not one file name within the folder, so they
    // throw instead of giving null.
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_THROW(InstanceLock::TryAcquire(bad, folder.path()), PlatformError) << bad;
    }
}

TEST(InstanceLock, ReleasedWhenTheHoldingProcessIsKilled) {
    const test::TempDir folder;
    // The pipe makes the parent wait until the child has really tried the lock before it tests.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto lock = InstanceLock::TryAcquire("Vantrel", folder.path());
        const char state = lock != nullptr ? '1' : '0';
        (void)::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    // '1' means the child holds the lock, so the parent must now be refused.
    EXPECT_EQ(state, '1');
    EXPECT_EQ(InstanceLock::TryAcquire("Vantrel", folder.path()), nullptr);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no destructors, so this shows that the lock is freed together with the process.
    EXPECT_NE(InstanceLock::TryAcquire("Vantrel", folder.path()), nullptr);
}

}  // namespace
}  // namespace vantrel::platform

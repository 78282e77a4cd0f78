/*
 * Tests the frames exchanged over the companion link socket and CompanionLink's rules for
 * connecting and posting. EncodeLinkFrame and DecodeLinkFrame turn a frame (a three-field header
 * and a text) into bytes and back. CompanionLink takes a socket path and a list of accepted user
 * ids. Connect returns a nonzero handle, or 0 when it refuses the listener, and Post sends a frame
 * to that handle, optionally with an open file descriptor. On the other side,
 * AcceptLinkConnection, WaitReadable and ReceiveLinkFrame receive the frame and the descriptor.
 */
#include "platform/companion_link.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/link_frame.h"
#include "platform/link_socket.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

using test::TempDir;

TEST(LinkFrameTest, DecodesOnlyWholeFrames) {
    const LinkFrame frame{{ClientMessage, 7, 5}, "1001_x_disk.zip"};
    const std::vector<std::byte> bytes = EncodeLinkFrame(frame);
    EXPECT_EQ(DecodeLinkFrame(bytes), frame);

    std::vector<std::byte> withNul = bytes;
    withNul.push_back(std::byte{0});
    std::vector<std::byte> badTag = bytes;
    badTag[0] = std::byte{'X'};
    const std::vector<std::byte> tooLong(MaxLinkFrameSize + 1, std::byte{'a'});
    // Each rejected input is a small change to a valid encoding: a trailing zero byte, a replaced
    // first byte, only the first 23 bytes, or one byte over MaxLinkFrameSize. Decoding signals
    // these with an empty result, not an exception.
    for (const auto& [what, input] : std::vector<std::pair<const char*, std::vector<std::byte>>>{
             {"empty", {}},
             {"shorter than a message", std::vector<std::byte>(bytes.begin(), bytes.begin() + 23)},
             {"NUL in the text", withNul},
             {"another tag", badTag},
             {"too long", tooLong}}) {
        EXPECT_FALSE(DecodeLinkFrame(input)) << what;
    }
    // Encoding checks the text against MaxLinkFrameText: one character over makes EncodeLinkFrame
    // throw std::length_error.
    EXPECT_THROW(EncodeLinkFrame({{}, std::string(MaxLinkFrameText + 1, 'a')}), std::length_error);
}

// The client believes a companion only when the kernel says it runs as a trusted account: a socket the
// examinee's account listens on, wherever it is, is refused.
TEST(CompanionLinkTest, ConnectsOnlyToATrustedListener) {
    // Switching to another account needs root, so without it the test is skipped rather than
    // failed.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to play another user";
    }
    constexpr uid_t examinee = 47001;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::filesystem::path path = dir / "link.sock";
    // The parent waits on this pipe until the child is listening, so Connect never runs before the
    // socket exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups and gid are changed before the uid, because once setuid drops root the process
        // can no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(examinee) != 0 || ::setuid(examinee) != 0) {
            ::_exit(1);
        }
        // Mode 0666 lets root's client connect at the file level, so a refusal can only come from
        // the check on the listener's account. The child then sleeps, holding the listener open
        // until the parent kills it.
        const UniqueFd listener = ListenOnLinkSocket(path, 0666, std::nullopt);
        ::write(ready[1], "x", 1);
        ::sleep(10);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Only uid 0 is accepted, so the examinee-owned listener is refused with handle 0. Adding
    // 47001 to the list makes the same socket acceptable.
    CompanionLink link(path, {0});
    EXPECT_EQ(link.Connect(), 0u) << "the examinee's listener is no companion";
    CompanionLink trusting(path, {0, examinee});
    EXPECT_NE(trusting.Connect(), 0u) << "the same listener, when its account is trusted";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(CompanionLinkTest, PostsFramesWithAnOpenFile) {
    TempDir dir;
    const std::filesystem::path path = dir / "link.sock";
    const UniqueFd listener = ListenOnLinkSocket(path, 0600, std::nullopt);
    // The listener belongs to this process, so accepting the current euid lets Connect succeed
    // against it.
    CompanionLink link(path, {::geteuid()});
    const WindowHandle handle = link.Connect();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(link.Connect(), handle) << "one connection, one handle";
    // Accepting after Connect works because the connection waits in the listen backlog until it is
    // accepted.
    const UniqueFd server = AcceptLinkConnection(listener.get());
    ASSERT_TRUE(server);

    test::WriteFile(dir / "p_disk.zip", "package bytes");
    const UniqueFd file(::open((dir / "p_disk.zip").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(link.Post(handle, {ClientMessage, 0, 5}, "p_disk.zip", file.get()));
    // A handle other than the one Connect returned makes Post fail.
    EXPECT_FALSE(link.Post(handle + 1, {ClientMessage, 0, 4})) << "not this connection's handle";
    // Waits for the frame with a timeout, so a missing frame fails the assertion.
    ASSERT_TRUE(WaitReadable(server.get(), 5000));
    ReceivedLinkFrame received = ReceiveLinkFrame(server.get());
    ASSERT_EQ(received.kind, ReceivedLinkFrame::Kind::Frame);
    EXPECT_EQ(received.frame, (LinkFrame{{ClientMessage, 0, 5}, "p_disk.zip"}));
    ASSERT_TRUE(received.passed);
    // Zero-filled, so the 13 bytes read by pread are followed by a NUL for EXPECT_STREQ. Reading
    // at offset 0 through the passed descriptor shows it refers to the same file.
    char text[32] = {};
    EXPECT_EQ(::pread(received.passed.get(), text, sizeof text, 0), 13);
    EXPECT_STREQ(text, "package bytes");
}

}  // namespace
}  // namespace vantrel::platform

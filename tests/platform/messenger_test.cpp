/*
 * Checks Messenger, which gives each registered window a nonzero handle, a datagram socket named
 * <handle>.sock and a class file in a shared runtime folder. Windows in separate objects or
 * processes can then find each other by class name and post encoded messages. Delivery happens
 * only while RunUntil spins the Qt event loop, so the suite makes one QCoreApplication for all its
 * tests. ConnectTo plays an outside program by connecting a raw socket to a window's path. The
 * tests cover replies, finding the newest live window, self-unregistration, cross-process
 * delivery, and dropping junk, other users' datagrams and passed descriptors.
 */
#include "platform/messenger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

}  // namespace

// Readable failure output.
void PrintTo(const WindowMessage& m, std::ostream* out) {
    *out << "{msg 0x" << std::hex << m.msg << std::dec << ", wParam " << m.wParam << ", lParam " << m.lParam
         << "}";
}

namespace {

class MessengerTest : public ::testing::Test {
  protected:
    // Qt needs an application object to run its event loop. argc_ and argv_ are static so they
    // outlive it, as Qt requires.
    static void SetUpTestSuite() { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    static void TearDownTestSuite() { app_.reset(); }

    // Runs the event loop until done() holds, for at most a few seconds.
    static bool RunUntil(const std::function<bool()>& done) {
        // Gives up after five seconds, so a lost message fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents();
            // The 1 ms sleep between passes keeps the loop from spinning the CPU while datagrams
            // are in flight.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // A plain datagram socket connected to the window's socket, as another program would use.
    UniqueFd ConnectTo(WindowHandle handle) const {
        UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder_ / (std::to_string(handle) + ".sock")).native();
        // Copies the terminating zero too. The whole path must fit in sun_path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    static inline int argc_ = 1;
    static inline char name_[] = "messenger_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;

    test::TempDir temp_;
    std::filesystem::path folder_ = temp_ / "runtime";
};

TEST_F(MessengerTest, WindowsFindEachOtherAndReplyToTheHandleTheyReceived) {
    Messenger bar(folder_);
    Messenger companion(folder_);
    std::vector<WindowMessage> toBar;
    std::vector<WindowMessage> toCompanion;
    const WindowHandle barWindow =
        bar.Register("MainBar", [&](const WindowMessage& m) { toBar.push_back(m); });
    const WindowHandle companionWindow = companion.Register("Companion", [&](const WindowMessage& m) {
        toCompanion.push_back(m);
        // The reply goes to whatever handle arrived in wParam, with all ones as wParam and 13 plus
        // the received lParam. Commands 0, -1 and 4 therefore give 13, 12 and 17.
        companion.PostMessage(m.wParam, ClientMessage, static_cast<std::uint64_t>(-100), 13 + m.lParam);
    });
    // Zero stands for no window, so a registration never returns it.
    ASSERT_NE(barWindow, 0u);
    EXPECT_NE(barWindow, companionWindow);
    EXPECT_EQ(bar.FindWindow("Companion"), companionWindow);
    EXPECT_EQ(companion.FindWindow("MainBar"), barWindow);

    for (std::int64_t command : {0, -1, 4}) {
        EXPECT_TRUE(bar.PostMessage(companionWindow, ClientMessage, barWindow, command));
    }
    // Each reply is posted while one message is handled, so three replies also mean all three
    // sends were seen.
    ASSERT_TRUE(RunUntil([&] { return toBar.size() == 3; }));
    const std::vector<WindowMessage> sent = {
        {ClientMessage, barWindow, 0}, {ClientMessage, barWindow, -1}, {ClientMessage, barWindow, 4}};
    // Messages arrive in the order they were posted.
    EXPECT_EQ(toCompanion, sent);
    const std::vector<WindowMessage> replies = {{ClientMessage, static_cast<std::uint64_t>(-100), 13},
                                                {ClientMessage, static_cast<std::uint64_t>(-100), 12},
                                                {ClientMessage, static_cast<std::uint64_t>(-100), 17}};
    EXPECT_EQ(toBar, replies);
}

TEST_F(MessengerTest, FindsTheNewestLiveWindowOfAClassAndNothingElse) {
    Messenger first(folder_);
    Messenger second(folder_);
    // A class with no window, an empty class and a class with a path part all find nothing, and
    // handle 0 cannot be posted to.
    EXPECT_EQ(first.FindWindow("Companion"), 0u);
    EXPECT_EQ(first.FindWindow(""), 0u);
    EXPECT_EQ(first.FindWindow("../Companion"), 0u);
    EXPECT_FALSE(first.PostMessage(0, ClientMessage, 0, 0));

    const WindowHandle older = first.Register("Companion", [](const WindowMessage&) {});
    const WindowHandle newer = second.Register("Companion", [](const WindowMessage&) {});
    // With two live windows of one class, the later registration is found. Once it is
    // unregistered, the older one is found again.
    EXPECT_EQ(first.FindWindow("Companion"), newer);
    second.Unregister(newer);
    EXPECT_EQ(first.FindWindow("Companion"), older);
    // Posting to an unregistered handle reports failure.
    EXPECT_FALSE(first.PostMessage(newer, ClientMessage, 0, 0));

    // A program that died without unregistering leaves its socket and class files behind.
    const WindowHandle dead = 4242;
    {
        // The socket is bound and then closed at the end of the block, leaving a socket file that
        // nobody reads.
        const UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder_ / "4242.sock").native();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // A class file pointing at the dead handle.
    test::WriteFile(folder_ / "class.Ghost.4242", "99999999999999999999");
    EXPECT_FALSE(first.PostMessage(dead, ClientMessage, 0, 0));
    EXPECT_EQ(first.FindWindow("Ghost"), 0u);
    // After the failed post and the lookup, both stale files are gone.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "class.Ghost.4242"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "4242.sock"));
}

TEST_F(MessengerTest, AWindowMayUnregisterItselfWhenAskedToClose) {
    Messenger warning(folder_);
    Messenger bar(folder_);
    int closes = 0;
    WindowHandle window = 0;
    // window is assigned before any message can be handled, because handlers run only inside the
    // event loop. The handler therefore unregisters the right handle.
    window = warning.Register("Warning", [&](const WindowMessage& m) {
        if (m.msg == WM_CLOSE) {
            ++closes;
            // Unregistering from inside the window's own handler must be allowed.
            warning.Unregister(window);
        }
    });
    ASSERT_EQ(bar.FindWindow("Warning"), window);
    EXPECT_TRUE(bar.PostMessage(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(RunUntil([&] { return closes == 1; }));
    EXPECT_EQ(bar.FindWindow("Warning"), 0u);
    EXPECT_FALSE(bar.PostMessage(window, WM_CLOSE, 0, 0));
}

TEST_F(MessengerTest, MessagesFromAnotherProcessOfTheUserArrive) {
    Messenger bar(folder_);
    std::vector<WindowMessage> received;
    const WindowHandle window =
        bar.Register("MainBar", [&](const WindowMessage& m) { received.push_back(m); });
    // Connected before fork, so the child inherits the open socket.
    const UniqueFd socket = ConnectTo(window);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves with _exit, so it runs none of the exit handlers copied from the
        // parent.
        const WindowMessageBytes bytes = EncodeWindowMessage({ClientMessage, 7, 25});
        ::_exit(::send(socket.get(), bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())
                    ? 0
                    : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<WindowMessage>{{ClientMessage, 7, 25}}));
}

TEST_F(MessengerTest, DropsMalformedDatagramsAndThoseOfOtherUsers) {
    Messenger bar(folder_);
    std::vector<WindowMessage> received;
    const WindowHandle window =
        bar.Register("MainBar", [&](const WindowMessage& m) { received.push_back(m); });
    const UniqueFd socket = ConnectTo(window);
    const WindowMessageBytes valid = EncodeWindowMessage({ClientMessage, 1, 10});

    // The junk is empty, too short, 25 bytes of filler, and a valid message whose first byte is
    // changed.
    std::vector<std::string> junk = {"", "abc", std::string(25, 'x')};
    std::string wrongTag(reinterpret_cast<const char*>(valid.data()), valid.size());
    // Only the first byte differs, so this datagram is dropped by its content, not its length.
    wrongTag[0] = 'X';
    junk.push_back(wrongTag);
    for (const std::string& datagram : junk) {
        ASSERT_EQ(::send(socket.get(), datagram.data(), datagram.size(), 0),
                  static_cast<ssize_t>(datagram.size()));
    }
    // Only root can switch to another user id, so this part runs only as root.
    if (::geteuid() == 0) {
        // The same socket used by a process that has become another user.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // setgid comes first, because once the user id is dropped the process may no longer
            // change its group.
            const bool sent =
                ::setgid(12345) == 0 && ::setuid(12345) == 0 &&
                ::send(socket.get(), valid.data(), valid.size(), 0) == static_cast<ssize_t>(valid.size());
            ::_exit(sent ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(bar.PostMessage(window, ClientMessage, 2, 11));

    // Messages are handled in order: once the last one is in, everything before it has been looked at.
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    // Only the posted message arrives; the junk and the other user's valid message were all
    // dropped.
    EXPECT_EQ(received, (std::vector<WindowMessage>{{ClientMessage, 2, 11}}));
}

// Open files sent along with a message stay with no window: a sender cannot fill the client's table of
// open files, whether its message is valid or not.
TEST_F(MessengerTest, OpenFilesSentAlongAreClosed) {
    Messenger bar(folder_);
    int received = 0;
    const WindowHandle window = bar.Register("MainBar", [&](const WindowMessage&) { ++received; });
    const UniqueFd socket = ConnectTo(window);
    const std::filesystem::path passedFile = temp_ / "passed";
    // Counts this process's open descriptors that point at the passed file, read from the links in
    // /proc/self/fd.
    const auto openCopies = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            count += std::filesystem::read_symlink(entry.path(), error) == passedFile ? 1 : 0;
        }
        return count;
    };
    {
        const UniqueFd passed(::open(passedFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        const WindowMessageBytes valid = EncodeWindowMessage({ClientMessage, 1, 10});
        const std::string invalid = "abc";
        // Fewer than a socket's queue of datagrams holds: nothing is read before the loop below runs.
        for (int i = 0; i < 8; ++i) {
            iovec part{};
            // Even sends carry a valid message and odd sends carry junk. Each carries four copies
            // of one descriptor, so both the accepting and the dropping path must close what
            // arrives.
            if (i % 2 == 0) {
                part = {const_cast<std::byte*>(valid.data()), valid.size()};
            } else {
                part = {const_cast<char*>(invalid.data()), invalid.size()};
            }
            // The control buffer is sized and aligned for one SCM_RIGHTS header holding four ints.
            alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
            msghdr header{};
            header.msg_iov = &part;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* rights = CMSG_FIRSTHDR(&header);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(4 * sizeof(int));
            const int fds[4] = {passed.get(), passed.get(), passed.get(), passed.get()};
            std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
            ASSERT_EQ(::sendmsg(socket.get(), &header, 0), static_cast<ssize_t>(part.iov_len));
        }
    }
    // Four valid messages, one for each even i.
    ASSERT_TRUE(RunUntil([&] { return received == 4; }));
    // The sender's descriptor was closed when its block ended, so any copy still open could only
    // have come through the socket.
    EXPECT_EQ(openCopies(), 0);
}

}  // namespace
}  // namespace vantrel::platform

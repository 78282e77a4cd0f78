/*
 * Tests the archive services on real files in a temporary folder: packing with ZipFolders,
 * extracting with UnzipAll, UnzipAllPlain and UnzipMatching, listing with ListArchiveEntries and
 * probing with CanOpenArchive. CraftArchive writes unusual or hostile archives directly with
 * libzip, and some are then patched byte by byte through the central directory helpers. Archives
 * from Info-ZIP's zip and Python's zipfile, and checks by the unzip command, cover compatibility
 * where those tools are installed. ExpectRefused holds the rule that a refused extraction writes
 * nothing, and BeforeFirstOpen changes a folder while it is being packed.
 */
#include "services/archive.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "services/file_services.h"
#include "services/service_error.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::ListTree;
using test::ReadFile;
using test::TempDir;
using test::Tree;
using test::WriteFile;

// A std::string copy of the password, used to build shell command lines for zip and unzip.
const std::string kPassword(ArchivePassword);

// The same seed gives the same bytes. The output has nothing to compress, which is why the round
// trip expects such a file to be stored and not deflated.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Repetitive text compresses well: the deflated counterpart of RandomBytes.
std::string Text(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += "Line " + std::to_string(i) + " of the examinee's answer, typed in the exam room.\n";
    }
    return text;
}

struct EntryInfo {
    std::string name;
    zip_uint16_t method;
    zip_uint16_t encryption;
};

std::vector<EntryInfo> Entries(const fs::path& archive) {
    // A failed open is recorded as a test failure and yields an empty list. zip_discard closes the
    // read-only archive without writing anything.
    int error = 0;
    zip_t* opened = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(opened, nullptr) << archive;
    std::vector<EntryInfo> entries;
    for (zip_int64_t i = 0; opened != nullptr && i < zip_get_num_entries(opened, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(opened, static_cast<zip_uint64_t>(i), 0, &stat);
        entries.push_back({stat.name, stat.comp_method, stat.encryption_method});
    }
    if (opened != nullptr) {
        zip_discard(opened);
    }
    return entries;
}

std::set<std::string> EntryNames(const fs::path& archive) {
    std::set<std::string> names;
    for (const EntryInfo& entry : Entries(archive)) {
        names.insert(entry.name);
    }
    return names;
}

// Archives with names, kinds and layouts that our own writer never produces, written with libzip
// directly: every entry stored, without encryption.
struct Member {
    std::string name;
    std::string bytes;
    // A link member gets Unix symbolic-link attributes, and its bytes are what the entry stores.
    bool symbolicLink = false;
};

void CraftArchive(const fs::path& archive, const std::vector<Member>& members) {
    int error = 0;
    zip_t* writer = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(writer, nullptr);
    for (const Member& member : members) {
        // With freep 0, libzip does not take over the buffer, so member.bytes must live until
        // zip_close. The caller's vector outlives this function.
        zip_source_t* source = zip_source_buffer(writer, member.bytes.data(), member.bytes.size(), 0);
        // ZIP_FL_ENC_RAW stores the name bytes exactly as given, so tests can put backslashes and
        // GBK bytes into names.
        const zip_int64_t index = zip_file_add(writer, member.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << member.name << ": " << zip_strerror(writer);
        const auto entry = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(writer, entry, ZIP_CM_STORE, 0);
        if (member.symbolicLink) {
            // With the system set to Unix, the upper 16 bits of the external attributes hold the
            // file mode; S_IFLNK | 0777 marks a symbolic link.
            zip_file_set_external_attributes(writer, entry, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    ASSERT_EQ(zip_close(writer), 0) << zip_strerror(writer);
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // memcpy reads a field at any offset without an unaligned access.
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Offsets of the central directory records of an archive without a comment.
std::vector<std::size_t> CentralRecords(const std::string& bytes) {
    // With no comment, the end-of-central-directory record is the last 22 bytes, and its field at
    // offset 16 gives where the first central record starts. Each record is 46 fixed bytes
    // followed by the name, extra field and comment, whose three 16-bit lengths sit at offset 28.
    // For example, a 5-byte name with no extra field or comment puts the next record 51 bytes on.
    // The walk stops at the first offset without the record signature.
    const std::size_t end = bytes.size() - 22;
    std::vector<std::size_t> records;
    std::size_t at = Get32(bytes, end + 16);
    while (at < end && Get32(bytes, at) == 0x02014b50) {
        records.push_back(at);
        std::uint16_t lengths[3];
        std::memcpy(lengths, bytes.data() + at + 28, sizeof lengths);
        at += 46 + lengths[0] + lengths[1] + lengths[2];
    }
    return records;
}

bool HasTool(const char* tool) {
    return fs::exists(fs::path("/usr/bin") / tool);
}

int RunQuietly(const std::string& command) {
    // Output is thrown away; only the shell's exit status comes back, 0 meaning success.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Folder a holds a file, a subfolder with a file and an empty subfolder; b holds one file.
        // Most tests pack a, b or both.
        WriteFile(dir_ / "base/a/x.txt", "x");
        WriteFile(dir_ / "base/a/sub/y.txt", "y");
        fs::create_directories(dir_ / "base/a/empty");
        WriteFile(dir_ / "base/b/z.txt", "z");
    }

    // Asserts that extracting failed with a message naming the archive and that nothing was written:
    // no destination folder, nothing new beside the archive.
    template <typename Extract>
    void ExpectRefused(Extract extract, const fs::path& archive, const std::string& mentioned) {
        // A snapshot of the whole temporary folder, so anything left behind, even beside the
        // archive, shows up as a difference.
        const Tree before = ListTree(dir_.path());
        try {
            extract(archive, out_);
            ADD_FAILURE() << "extracting " << archive << " did not fail";
        } catch (const ServiceError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(archive.string()), std::string::npos) << message;
            EXPECT_NE(message.find(mentioned), std::string::npos) << message;
        }
        // These checks also run after an unexpected success, so they show what that extraction
        // wrote.
        EXPECT_FALSE(fs::exists(out_));
        EXPECT_EQ(ListTree(dir_.path()), before);
    }

    TempDir dir_;
    // dir_ is declared first, so it exists when these paths are built from it.
    fs::path base_ = dir_ / "base";
    fs::path archive_ = dir_ / "package.zip";
    fs::path out_ = dir_ / "out";
};

TEST_F(ArchiveTest, PacksOnlyFoldersThatAreListedWithATerminatorAndExist) {
    const std::set<std::string> a{"a/", "a/empty/", "a/sub/", "a/sub/y.txt", "a/x.txt"};
    const std::set<std::string> b{"b/", "b/z.txt"};
    std::set<std::string> both = a;
    both.insert(b.begin(), b.end());
    const struct {
        const char* list;
        std::set<std::string> entries;
    } cases[] = {
        {"a|b", a}, {"a|b|", both}, {"|", {}}, {"a||", a}, {"||b|", b}, {"missing|a|", a}, {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // The archive is removed before each case because ZipFolders adds to an existing archive.
        // Only names followed by '|' are packed: "a|b" packs a but not b, "|" and "" pack nothing,
        // and "missing|a|" passes over the absent folder. Every result must still open as an
        // archive.
        fs::remove(archive_);
        ZipFolders(archive_, base_, c.list);
        EXPECT_TRUE(CanOpenArchive(archive_));
        EXPECT_EQ(EntryNames(archive_), c.entries);
    }
}

TEST_F(ArchiveTest, RoundTripRestoresEveryFileAndFolderAndEncryptsEveryEntry) {
    WriteFile(dir_ / "base/exam/text.txt", Text(400));
    WriteFile(dir_ / "base/exam/random.bin", RandomBytes(200'000, 1));
    WriteFile(dir_ / "base/exam/tiny.txt", "hi");
    WriteFile(dir_ / "base/exam/empty.txt", "");
    WriteFile(dir_ / "base/exam/考生文件夹/答案.txt", Text(3));
    fs::create_directories(dir_ / "base/exam/sub/empty");

    ZipFolders(archive_, base_, "exam|");
    UnzipAll(archive_, out_);

    // The unpacked tree must equal the source, which includes an empty file, Chinese names and an
    // empty nested folder.
    EXPECT_EQ(ListTree(out_ / "exam"), ListTree(base_ / "exam"));
    for (const EntryInfo& entry : Entries(archive_)) {
        // Folder entries, whose names end in '/', hold no data and are not checked for encryption.
        if (entry.name.back() != '/') {
            EXPECT_EQ(entry.encryption, ZIP_EM_TRAD_PKWARE) << entry.name;
        }
        if (entry.name == "exam/text.txt") {
            EXPECT_EQ(entry.method, ZIP_CM_DEFLATE);
        }
        if (entry.name == "exam/random.bin") {
            EXPECT_EQ(entry.method, ZIP_CM_STORE);
        }
    }
}

TEST_F(ArchiveTest, AddingToAnExistingArchiveKeepsItsEntries) {
    archive_ = base_ / "b/package.zip";  // an archive inside a packed folder is not packed into itself
    WriteFile(archive_, "");             // an empty file is a new archive
    // The second call packs b into the same file and must keep a's entries.
    ZipFolders(archive_, base_, "a|");
    ZipFolders(archive_, base_, "b|");

    EXPECT_EQ(EntryNames(archive_).count("a/x.txt"), 1u);
    EXPECT_EQ(EntryNames(archive_).count("b/z.txt"), 1u);
    EXPECT_EQ(EntryNames(archive_).count("b/package.zip"), 0u);
    UnzipAll(archive_, out_);
    EXPECT_EQ(ReadFile(out_ / "a/sub/y.txt"), "y");
    EXPECT_EQ(ReadFile(out_ / "b/z.txt"), "z");
}

// Runs an action when a file of a folder is opened for the first time, before the open goes ahead: a
// fanotify permission event holds the opener until the action is done. Needs CAP_SYS_ADMIN; Available()
// is false without it.
class BeforeFirstOpen {
  public:
    BeforeFirstOpen(const fs::path& folder, std::map<std::string, std::function<void()>> actions)
        : actions_(std::move(actions)) {
        // FAN_CLASS_CONTENT is a class that can receive permission events. FAN_OPEN_PERM with
        // FAN_EVENT_ON_CHILD reports opens of the files directly inside the folder. A failed step
        // returns before the listener starts, which Available() then reports.
        fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 ||
            fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) !=
                0 ||
            pipe2(stop_, O_CLOEXEC) != 0) {
            return;
        }
        listener_ = std::thread([this] { Listen(); });
    }
    ~BeforeFirstOpen() {
        if (listener_.joinable()) {
            // One byte on the stop pipe wakes the listener's poll, so it returns and can be
            // joined.
            const char byte = 0;
            (void)!write(stop_[1], &byte, 1);
            listener_.join();
        }
        // Descriptors still at -1 were never opened and are skipped.
        for (int fd : {fd_, stop_[0], stop_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    bool Available() const { return listener_.joinable(); }

  private:
    void Listen() {
        for (;;) {
            // poll waits without a limit on the fanotify descriptor and the stop pipe together; an
            // error or a stop byte ends the thread.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                return;
            }
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t length = read(fd_, buffer, sizeof buffer);
            // Events one after the other, each event_len bytes long (the kernel's FAN_EVENT_NEXT, without
            // its cast through char*).
            for (ssize_t offset = 0;
                 offset + static_cast<ssize_t>(sizeof(fanotify_event_metadata)) <= length;) {
                fanotify_event_metadata header{};
                // The header is copied out of the char buffer instead of being read in place
                // through a cast.
                std::memcpy(&header, buffer + offset, sizeof header);
                // A header shorter than itself, or one running past the bytes read, ends the batch
                // instead of reading beyond it.
                if (header.event_len < sizeof header ||
                    offset + static_cast<ssize_t>(header.event_len) > length) {
                    break;
                }
                offset += static_cast<ssize_t>(header.event_len);
                const fanotify_event_metadata* event = &header;
                // The event's own descriptor names the opened file through /proc/self/fd, and only
                // its file name is matched against the actions.
                const std::string name =
                    fs::read_symlink("/proc/self/fd/" + std::to_string(event->fd)).filename().string();
                if (const auto action = actions_.find(name); action != actions_.end()) {
                    action->second();
                    // Erasing the action makes it run only on that file's first open.
                    actions_.erase(action);
                }
                // Every event gets FAN_ALLOW, or the opener would stay blocked. The event's
                // descriptor is closed so none is left open per event.
                const fanotify_response allow{event->fd, FAN_ALLOW};
                (void)!write(fd_, &allow, sizeof allow);
                close(event->fd);
            }
        }
    }

    // Once the listener is running, only the listener thread touches actions_.
    std::map<std::string, std::function<void()>> actions_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread listener_;
};

// Office lock files come and go while a folder is packed: one that vanishes after the folder was listed,
// or after it was added but before the archive is written, is left out and named; the rest is packed.
TEST_F(ArchiveTest, FilesThatVanishWhilePackingAreLeftOutAndNamed) {
    std::string unavailable;  // cases left out: each ends alone, the others still run
    // Two passes remove b.lock at different moments: on the first open of a.txt, and on the first
    // open of c.txt.
    for (const char* vanishWhenOpening : {"a.txt", "c.txt"}) {
        SCOPED_TRACE(vanishWhenOpening);
        // The files are written again on each pass because the previous pass removed b.lock.
        WriteFile(base_ / "exam/a.txt", "a");
        WriteFile(base_ / "exam/b.lock", "lock");
        WriteFile(base_ / "exam/c.txt", "c");
        WriteFile(base_ / "exam/sub/d.txt", "d");
        fs::remove(archive_);
        std::vector<std::string> skipped;
        {
            // The watch lives only in this block, so its destructor stops the listener before the
            // archive is checked.
            BeforeFirstOpen watch(base_ / "exam",
                                  {{vanishWhenOpening, [this] { fs::remove(base_ / "exam/b.lock"); }}});
            if (!watch.Available()) {
                unavailable += std::string(unavailable.empty() ? "" : ", ") + vanishWhenOpening;
                // A pass without fanotify is noted and skipped; the test is marked skipped only
                // after every pass had its chance.
                continue;
            }
            ZipFolders(archive_, base_, "exam|", &skipped);
        }
        EXPECT_EQ(skipped, std::vector<std::string>{"exam/b.lock"});
        EXPECT_EQ(EntryNames(archive_), (std::set<std::string>{"exam/", "exam/a.txt", "exam/c.txt",
                                                               "exam/sub/", "exam/sub/d.txt"}));
    }
    if (!unavailable.empty()) {
        GTEST_SKIP() << "fanotify permission events are not available; left out: " << unavailable;
    }
}

// A "\" typed into a file name as on Windows reads as a separator in the archive, so two files can come
// to one stored name: the file under its own name goes in, the other is left out and named, never
// silently replacing it. A lone such name still goes in, as a path.
TEST_F(ArchiveTest, FilesThatWouldShareAStoredNameAreLeftOutAndNamed) {
    WriteFile(base_ / "exam/a/b.txt", "real b");
    WriteFile(base_ / "exam/a\\b.txt", "typed b");
    WriteFile(base_ / "exam/x.txt", "real x");
    WriteFile(base_ / "exam/..\\x.txt", "typed x");
    WriteFile(base_ / "exam/f", "a file f");
    WriteFile(base_ / "exam/f\\g.txt", "below the file f");
    WriteFile(base_ / "exam/c\\d.txt", "lone");
    std::vector<std::string> skipped;
    std::vector<std::string> sameName;

    // exam is listed twice, yet no file is packed or reported twice: each of the three colliding
    // names appears in sameName once.
    ZipFolders(archive_, base_, "exam|exam|", &skipped, &sameName);

    EXPECT_TRUE(skipped.empty());
    // c\d.txt meets no other name and is unpacked as c/d.txt, while the three names here lose to a
    // real file or to the file f.
    EXPECT_EQ(sameName, (std::vector<std::string>{"exam/..\\x.txt", "exam/a\\b.txt", "exam/f\\g.txt"}));
    const Tree expected{{"exam", "/"},           {"exam/a", "/"},          {"exam/a/b.txt", "real b"},
                        {"exam/c", "/"},         {"exam/c/d.txt", "lone"}, {"exam/f", "a file f"},
                        {"exam/x.txt", "real x"}};
    UnzipAll(archive_, out_);
    EXPECT_EQ(ListTree(out_), expected);
    // When unzip is installed, a second, independent extractor must produce the same tree.
    if (HasTool("unzip")) {
        const fs::path byUnzip = dir_ / "unzip";
        EXPECT_EQ(RunQuietly("unzip -P " + kPassword + " '" + archive_.string() + "' -d '" +
                             byUnzip.string() + "'"),
                  0);
        EXPECT_EQ(ListTree(byUnzip), expected);
    }
}

// The file-time ledger tells an untouched file by its write time to the millisecond: packing and
// unpacking keep it (to 100 ns), where the entry's own DOS time would round it to two seconds.
TEST_F(ArchiveTest, ExtractionRestoresTheWriteTimesOfPackedFiles) {
    const fs::path file = base_ / "a/x.txt";
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {{1'700'000'001, 987'654'321}, {1'700'000'003, 123'456'789}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ZipFolders(archive_, base_, "a|");

    UnzipAll(archive_, out_);

    struct stat unpacked {};
    ASSERT_EQ(stat((out_ / "a/x.txt").c_str(), &unpacked), 0);
    EXPECT_EQ(unpacked.st_mtim.tv_sec, 1'700'000'003);
    // The ledger keeps 100 ns steps, so 123'456'789 ns comes back as 123'456'700.
    EXPECT_EQ(unpacked.st_mtim.tv_nsec, 123'456'700);
    EXPECT_EQ(unpacked.st_atim.tv_sec, 1'700'000'001);
    EXPECT_EQ(FileWriteTime(out_ / "a/x.txt"), FileWriteTime(file));
    if (HasTool("unzip")) {
        // The ledger must not stop unzip from passing the archive's test.
        EXPECT_EQ(RunQuietly("unzip -P " + kPassword + " -t '" + archive_.string() + "'"), 0);
    }
}

TEST_F(ArchiveTest, ExtractionReplacesExistingFilesWithoutAsking) {
    ZipFolders(archive_, base_, "a|");
    // The longer old file checks that the replacement truncates; keep.txt checks that files
    // missing from the archive stay.
    WriteFile(out_ / "a/x.txt", "an older and longer version");
    WriteFile(out_ / "a/keep.txt", "k");

    UnzipAll(archive_, out_);

    EXPECT_EQ(ReadFile(out_ / "a/x.txt"), "x");
    EXPECT_EQ(ReadFile(out_ / "a/keep.txt"), "k");
}

TEST_F(ArchiveTest, ListsFileEntriesNumberedByPositionAfterTheRowsAlreadyListed) {
    CraftArchive(archive_,
                 {{"a.txt", "a"}, {"sub/", ""}, {"sub/b.txt", "b"}, {"win\\", ""}, {"win\\c.txt", "c"}});
    // Two rows exist already, and new rows are appended after them.
    std::vector<ArchiveEntryRow> rows(2);

    ListArchiveEntries(rows, archive_, "17");

    ASSERT_EQ(rows.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {
        {"3", "a.txt"}, {"5", "sub/b.txt"}, {"7", "win\\c.txt"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i + 2].caption, expected[i].first);
        EXPECT_EQ(rows[i + 2].entryName, expected[i].second);
        EXPECT_EQ(rows[i + 2].fileId, "17");
        EXPECT_EQ(rows[i + 2].archivePath, archive_.string());
    }
    // A missing archive throws instead of adding rows.
    EXPECT_THROW(ListArchiveEntries(rows, dir_ / "missing.zip", "1"), ServiceError);
}

TEST_F(ArchiveTest, UnzipMatchingExtractsOnlyEntriesWhoseFullNameMatches) {
    {
        ZipWriter writer(archive_, ArchivePassword);
        // Each entry's content is its own name, so every extracted file can be checked against its
        // path.
        for (const char* name : {"VTEXAMCTRLDB", "vtexampaperdb", "sub/Doc1.DOC", "sub/x.txt"}) {
            writer.AddBytes(name, name);
        }
        writer.Close();
    }
    const struct {
        const char* mask;
        std::set<std::string> files;
    } cases[] = {
        {"vtexamctrldb", {"VTEXAMCTRLDB"}},
        {"sub/doc1.doc", {"sub/Doc1.DOC"}},
        {"sub\\DOC1.doc", {"sub/Doc1.DOC"}},
        {"*.doc", {"sub/Doc1.DOC"}},
        {"Doc1.DOC", {}},  // an entry in a subfolder is matched by its full name
        {"*.*", {"VTEXAMCTRLDB", "vtexampaperdb", "sub/Doc1.DOC", "sub/x.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        fs::remove_all(out_);
        UnzipMatching(archive_, out_, c.mask);
        std::set<std::string> files;
        for (const auto& [name, content] : ListTree(out_)) {
            if (content != "/") {
                files.insert(name);
                EXPECT_EQ(content, name);  // each entry holds its own name
            }
        }
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(ArchiveTest, ReadsNamesOfArchivesMadeOnWindows) {
    // "\" separates folders, and names in the system code page (GBK) are read as such: 考试 is BF BC CA D4.
    CraftArchive(archive_, {{"dir\\", ""}, {"dir\\sub\\file.txt", "f"}, {"\xBF\xBC\xCA\xD4.txt", "k"}});
    UnzipAllPlain(archive_, out_);
    EXPECT_EQ(ListTree(out_),
              (Tree{{"dir", "/"}, {"dir/sub", "/"}, {"dir/sub/file.txt", "f"}, {"考试.txt", "k"}}));
}

TEST_F(ArchiveTest, RefusesArchivesWithEntriesThatLeaveTheDestination) {
    const std::string absolute = (dir_ / "evil.txt").string();
    // Each name climbs out with .., is absolute on Unix or Windows, names a drive, or holds a
    // control character.
    const std::string names[] = {"../evil.txt", "sub/../../evil.txt", "..\\evil.txt", absolute, "\\evil.txt",
                                 "C:\\evil.txt", "c:evil.txt",
                                 // A line break would also split every list that shows the name.
                                 "sub/\n   evil.txt", "tab\tevil.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // good.txt comes first, so a refusal that had still written it would show up in
        // ExpectRefused's tree comparison.
        CraftArchive(archive_, {{"good.txt", "g"}, {name, "evil"}});
        ExpectRefused(UnzipAllPlain, archive_, name);
        // The whole archive is refused, also when only a harmless entry is asked for.
        ExpectRefused([](const fs::path& a, const fs::path& d) { UnzipMatching(a, d, "good.txt"); }, archive_,
                      name);
    }
}

TEST_F(ArchiveTest, RefusesSymbolicLinkEntries) {
    // The link is followed by an entry below it, the pair that would write into wherever the link
    // points.
    CraftArchive(archive_, {{"good.txt", "g"}, {"link", "/etc", true}, {"link/passwd", "p"}});
    ExpectRefused(UnzipAllPlain, archive_, "symbolic link");
}

TEST_F(ArchiveTest, RefusesEntriesBelowAFileOfTheSameArchive) {
    // Both separators are tried for the entry below the file d.
    for (const std::string& below : {std::string("d/e.txt"), std::string("d\\x\\e.txt")}) {
        SCOPED_TRACE(below);
        CraftArchive(archive_, {{"good.txt", "g"}, {"d", "a file"}, {below, "e"}});
        ExpectRefused(UnzipAllPlain, archive_, below);
    }
}

TEST_F(ArchiveTest, DoesNotWriteThroughALinkAlreadyInTheDestination) {
    fs::create_directories(dir_ / "outside");
    fs::create_directories(out_);
    // The link inside the destination points at a folder outside it. Extracting through it must
    // fail and leave that folder empty.
    fs::create_directory_symlink(dir_ / "outside", out_ / "inbox");
    CraftArchive(archive_, {{"inbox/x.txt", "x"}});

    EXPECT_THROW(UnzipAllPlain(archive_, out_), ServiceError);
    EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
}

TEST_F(ArchiveTest, RefusesAWrongPasswordBeforeWritingAnything) {
    {
        ZipWriter writer(archive_, "not-the-exam-password");
        writer.AddBytes("first.txt", Text(100));
        writer.AddBytes("second.bin", RandomBytes(10'000, 2));
        writer.Close();
    }
    // The plain extractor refuses the encrypted archive too, naming the password as the reason.
    ExpectRefused(UnzipAll, archive_, "password");
    ExpectRefused(UnzipAllPlain, archive_, "password");
}

TEST_F(ArchiveTest, RefusesCorruptedDataWithoutLeavingAPartialFile) {
    const std::string payload = RandomBytes(3000, 3);
    // The entries are stored, so the payload's bytes appear unchanged in the file and can be found
    // by searching. Flipping bit 0x20 of one byte damages only data.bin's contents.
    CraftArchive(archive_, {{"first.txt", "first"}, {"data.bin", payload}});
    std::string bytes = ReadFile(archive_);
    const std::size_t at = bytes.find(payload.substr(1000, 64));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    WriteFile(archive_, bytes);

    try {
        UnzipAllPlain(archive_, out_);
        ADD_FAILURE() << "a corrupted entry was extracted";
    } catch (const ServiceError& error) {
        EXPECT_NE(std::string(error.what()).find(archive_.string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("data.bin"), std::string::npos) << error.what();
    }
    // Only the intact entry before the damaged one is there; no truncated or temporary file.
    EXPECT_EQ(ListTree(out_), (Tree{{"first.txt", "first"}}));
}

TEST_F(ArchiveTest, TruncatedAndForeignFilesAreNotArchives) {
    ZipFolders(archive_, base_, "a|b|");
    std::string bytes = ReadFile(archive_);
    // Keeping half the bytes leaves local entries but loses the central directory at the end.
    WriteFile(archive_, bytes.substr(0, bytes.size() / 2));
    ExpectRefused(UnzipAll, archive_, archive_.string());
    EXPECT_FALSE(CanOpenArchive(archive_));

    WriteFile(archive_, "This is a text file, not an archive.");
    ExpectRefused(UnzipAll, archive_, archive_.string());
    EXPECT_FALSE(CanOpenArchive(archive_));
    // A missing file is not an archive either, and CanOpenArchive must report false for it.
    EXPECT_FALSE(CanOpenArchive(dir_ / "missing.zip"));
}

TEST_F(ArchiveTest, RefusesEntriesThatShareBytes) {
    // Overlapping entries let a few kilobytes unpack to any size: two directory records, one local entry.
    const std::string payload = RandomBytes(1000, 4);
    // Both entries hold the same payload, so both records agree on size and checksum, and only the
    // shared offset can give them away.
    CraftArchive(archive_, {{"a.bin", payload}, {"b.bin", payload}});
    std::string bytes = ReadFile(archive_);
    const std::vector<std::size_t> records = CentralRecords(bytes);
    ASSERT_EQ(records.size(), 2u);
    // Offset 42 of a central record holds the position of its local header. Copying the first
    // record's value there points both records at the same local entry.
    Put32(bytes, records[1] + 42, Get32(bytes, records[0] + 42));
    WriteFile(archive_, bytes);

    ExpectRefused(UnzipAllPlain, archive_, "share");
}

TEST_F(ArchiveTest, RefusesArchivesThatDoNotFitInTheFreeSpace) {
    struct statvfs volume {};
    ASSERT_EQ(statvfs(dir_.path().c_str(), &volume), 0);
    const std::uint64_t declaredSize = 0xFFFFFFF0;  // the largest size without zip64 records
    // The entry count makes the declared sizes exceed the free space. For example, with 10 GiB
    // free, 10'737'418'240 / 4'294'967'280 = 2, plus 2 gives 4 entries declaring about 16 GiB.
    const std::uint64_t entries =
        static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize / declaredSize + 2;
    // More than 5000 entries would mean more than about 21 TB free, and the test skips instead of
    // crafting that many.
    if (entries > 5000) {
        GTEST_SKIP() << "the temporary folder has too much free space for this archive";
    }
    std::vector<Member> members;
    for (std::uint64_t i = 0; i < entries; ++i) {
        members.push_back({"file" + std::to_string(i) + ".bin", "x"});
    }
    CraftArchive(archive_, members);
    std::string bytes = ReadFile(archive_);
    for (std::size_t record : CentralRecords(bytes)) {
        // Offset 24 of each central record is the uncompressed size; only the declared size
        // changes, and each stored entry stays one byte.
        Put32(bytes, record + 24, static_cast<std::uint32_t>(declaredSize));
    }
    WriteFile(archive_, bytes);

    ExpectRefused(UnzipAllPlain, archive_, "free");
}

TEST_F(ArchiveTest, WritingFailuresNameTheArchive) {
    const fs::path nowhere = dir_ / "missing-folder/package.zip";
    try {
        // An archive in a folder that does not exist must fail, with its path in the message.
        ZipFolders(nowhere, base_, "a|");
        ADD_FAILURE() << "no error";
    } catch (const ServiceError& error) {
        EXPECT_NE(std::string(error.what()).find(nowhere.string()), std::string::npos) << error.what();
    }
    WriteFile(archive_, "not an archive");
    // A file that is not an archive is refused and left exactly as it was.
    EXPECT_THROW(ZipFolders(archive_, base_, "a|"), ServiceError);
    EXPECT_EQ(ReadFile(archive_), "not an archive");
}

// Archives as other programs write them: a paper package of Info-ZIP's zip with the password, material
// archives (no password) of Info-ZIP's zip and of Python's zipfile, with folder entries or without, stored
// and deflated entries, Chinese names and an empty file. Every file comes back byte for byte.
TEST_F(ArchiveTest, ExtractsArchivesOfOtherWriters) {
    if (!HasTool("zip") || !HasTool("python3")) {
        GTEST_SKIP() << "zip and python3 write the archives";
    }
    WriteFile(base_ / "exam/random.bin", RandomBytes(50'000, 5));
    WriteFile(base_ / "exam/sub/text.txt", Text(300));
    WriteFile(base_ / "exam/考生文件夹/答案.txt", Text(20));
    WriteFile(base_ / "exam/empty.txt", "");
    // The Python writer stores .bin files and deflates the rest, naming entries relative to base
    // so they begin with exam/.
    const std::string python = R"(/usr/bin/python3 -c '
import os, sys, zipfile
base, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w") as z:
    for folder, _, files in sorted(os.walk(os.path.join(base, "exam"))):
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, base),
                    zipfile.ZIP_STORED if name.endswith(".bin") else zipfile.ZIP_DEFLATED)
')";
    const std::string base = "'" + base_.string() + "'";
    const std::string archive = "'" + archive_.string() + "'";
    const struct {
        const char* writer;
        std::string command;
        bool password;
    } cases[] = {
        {"zip -P", "cd " + base + " && zip -q -r -P " + kPassword + " " + archive + " exam", true},
        {"zip", "cd " + base + " && zip -q -r " + archive + " exam", false},
        {"zip -D -0 (no folder entries, stored)", "cd " + base + " && zip -q -r -D -0 " + archive + " exam",
         false},
        {"python zipfile", python + " " + base + " " + archive, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        // Each case starts with no archive and no output, since zip -r adds to an existing
        // archive.
        fs::remove(archive_);
        fs::remove_all(out_);
        ASSERT_EQ(RunQuietly(c.command), 0);
        for (const EntryInfo& entry : Entries(archive_)) {
            if (!entry.name.ends_with('/')) {  // Info-ZIP encrypts no folder entry
                EXPECT_EQ(entry.encryption != ZIP_EM_NONE, c.password) << entry.name;
            }
        }

        // Only the password-protected archive goes through UnzipAll; the others use the plain
        // extractor.
        if (c.password) {
            UnzipAll(archive_, out_);
        } else {
            UnzipAllPlain(archive_, out_);
        }

        EXPECT_EQ(ListTree(out_ / "exam"), ListTree(base_ / "exam"));
    }
}

TEST_F(ArchiveTest, ArchivesPassTheCommandLineUnzipCheck) {
    if (!HasTool("unzip")) {
        GTEST_SKIP() << "unzip is not installed";
    }
    WriteFile(dir_ / "base/exam/text.txt", Text(400));
    WriteFile(dir_ / "base/exam/random.bin", RandomBytes(100'000, 6));
    WriteFile(dir_ / "base/exam/tiny.txt", "hi");
    ZipFolders(archive_, base_, "exam|");

    EXPECT_EQ(RunQuietly("unzip -P " + kPassword + " -t '" + archive_.string() + "'"), 0);
    // A wrong password must make unzip's test fail, which shows the entries really are encrypted.
    EXPECT_NE(RunQuietly("unzip -P wrongpassword -t '" + archive_.string() + "'"), 0);

    // zipinfo lines: mode, version, system, size, flags (upper case first letter: encrypted), method, ...
    std::map<std::string, std::string> methods;
    std::istringstream lines(Output("unzip -Z '" + archive_.string() + "'"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string mode, version, system, size, flags, method, date, time, name;
        if (fields >> mode >> version >> system >> size >> flags >> method >> date >> time >> name &&
            mode[0] == '-') {
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(flags[0]))) << line;
            methods[name] = method;
        }
    }
    EXPECT_EQ(methods["exam/text.txt"], "defN");
    EXPECT_EQ(methods["exam/random.bin"], "stor");
    // Exactly three file lines, one for each packed file.
    EXPECT_EQ(methods.size(), 3u);
}

}  // namespace
}  // namespace vantrel

/*
 * Drives ShellFileOp, which copies, moves, renames or deletes a path or a wildcard mask according
 * to a kind number. It works against a small tree that the fixture builds fresh for each test.
 * Results are checked by listing the whole tree with ListTree, where folders carry the value "/"
 * and files their content. That listing is compared with an expected one built from the starting
 * listing. Further tests cover an interrupted copy, deletion through a mask, links, error messages
 * and unknown kinds.
 */
#include "services/shell_file_op.h"

#include <gtest/gtest.h>

#include <map>

#include "services/service_error.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::ListTree;
using test::ReadFile;
using test::TempDir;
using test::Tree;
using test::WriteFile;

// The files of a tree, without its folders.
Tree Files(Tree tree) {
    // Dropping the "/" entries leaves only files, so comparisons are not disturbed by folders a
    // copy may have created.
    std::erase_if(tree, [](const auto& entry) { return entry.second == "/"; });
    return tree;
}

class ShellFileOpTest : public ::testing::Test {
  protected:
    // src holds files and a subfolder, while dst already has an a.txt with other content and its
    // own sub folder. Copies and moves into dst therefore meet both clashing and new names.
    void SetUp() override {
        WriteFile(dir_ / "src/a.txt", "a");
        WriteFile(dir_ / "src/b.doc", "b");
        WriteFile(dir_ / "src/sub/c.txt", "c");
        WriteFile(dir_ / "dst/a.txt", "old");
        WriteFile(dir_ / "dst/sub/d.txt", "d");
    }
    // Gives an absolute path as a string, the form ShellFileOp takes.
    std::string At(const char* relative) const { return (dir_ / relative).string(); }

    TempDir dir_;
};

TEST_F(ShellFileOpTest, CopiesMovesAndRenamesLikeTheShell) {
    struct Case {
        const char* what;
        int kind;
        const char* source;
        const char* destination;
        Tree added;  // new or changed entries
        // Paths, relative to the scratch root, that the operation must make disappear.
        std::vector<std::string> removed;
    };
    // An existing destination folder receives the source inside it. A missing destination becomes
    // the new name, and missing parent folders are created, as new/x.txt shows. *.DOC matches
    // case-insensitively, and *.* takes folders too.
    const Case cases[] = {
        {"file into an existing folder", FileOpCopy, "src/b.doc", "dst", {{"dst/b.doc", "b"}}, {}},
        {"file onto a file, no prompt", FileOpCopy, "src/a.txt", "dst/a.txt", {{"dst/a.txt", "a"}}, {}},
        {"file to a new name", FileOpCopy, "src/a.txt", "new/x.txt", {{"new", "/"}, {"new/x.txt", "a"}}, {}},
        {"folder into an existing folder merges", FileOpCopy, "src/sub", "dst", {{"dst/sub/c.txt", "c"}}, {}},
        {"folder to a new name", FileOpCopy, "src/sub", "copy", {{"copy", "/"}, {"copy/c.txt", "c"}}, {}},
        {"every entry of a folder",
         FileOpCopy,
         "src/*.*",
         "dst",
         {{"dst/a.txt", "a"}, {"dst/b.doc", "b"}, {"dst/sub/c.txt", "c"}},
         {}},
        {"entries matching a mask", FileOpCopy, "src/*.DOC", "out", {{"out", "/"}, {"out/b.doc", "b"}}, {}},
        {"move a file into a folder", FileOpMove, "src/b.doc", "dst", {{"dst/b.doc", "b"}}, {"src/b.doc"}},
        {"move every entry, the folder stays",
         FileOpMove,
         "src/*.*",
         "dst",
         {{"dst/a.txt", "a"}, {"dst/b.doc", "b"}, {"dst/sub/c.txt", "c"}},
         {"src/a.txt", "src/b.doc", "src/sub", "src/sub/c.txt"}},
        {"move a folder onto a folder of the same name merges",
         FileOpMove,
         "src/sub",
         "dst",
         {{"dst/sub/c.txt", "c"}},
         {"src/sub", "src/sub/c.txt"}},
        {"move a folder into another",
         FileOpMove,
         "dst",
         "src",
         {{"src/dst", "/"}, {"src/dst/a.txt", "old"}, {"src/dst/sub", "/"}, {"src/dst/sub/d.txt", "d"}},
         {"dst", "dst/a.txt", "dst/sub", "dst/sub/d.txt"}},
        {"rename", FileOpRename, "src/a.txt", "src/renamed.txt", {{"src/renamed.txt", "a"}}, {"src/a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch;
        // Every case runs on its own copy of the fixture tree, so one case's changes never reach
        // the next.
        fs::copy(dir_.path(), scratch.path(), fs::copy_options::recursive);
        // Expected is the starting listing with removed entries erased and added ones set, so any
        // entry not mentioned must come through unchanged.
        Tree expected = ListTree(scratch.path());
        for (const std::string& name : c.removed) {
            expected.erase(name);
        }
        for (const auto& [name, content] : c.added) {
            expected[name] = content;
        }

        // For a rename, the destination is the full new path, not a folder.
        ShellFileOp((scratch / c.source).string(), (scratch / c.destination).string(), c.kind);

        EXPECT_EQ(ListTree(scratch.path()), expected);
    }
}

// A copy cut off half-way (here by a full disk) leaves every destination file as it was: complete and
// old, or absent; no cut-off file and no temporary file stays behind.
TEST_F(ShellFileOpTest, ACopyCutOffHalfWayLeavesTheDestinationAsItWas) {
    // 256 KiB against the 64 KiB limit below, so copying big.bin fails part-way.
    const std::string big(256 * 1024, 'x');
    WriteFile(dir_ / "src/sub/big.bin", big);
    WriteFile(dir_ / "dst/big.bin", "old");
    const struct {
        const char* what;
        const char* source;
        const char* destination;
    } cases[] = {
        {"file onto a file", "src/sub/big.bin", "dst/big.bin"},
        {"file to a new name", "src/sub/big.bin", "dst/new.bin"},
        {"folder into a folder", "src/sub", "dst"},
        {"entries matching a mask", "src/sub/*.*", "dst/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Tree before = Files(ListTree(dir_.path()));
        {
            // The limit is held only for this block, so the listings before and after are taken
            // without it.
            test::FileSizeLimit fullDisk(64 * 1024);
            EXPECT_THROW(ShellFileOp(At(c.source), At(c.destination), FileOpCopy), ServiceError);
        }
        Tree after = Files(ListTree(dir_.path()));
        // A small file copied before the disk filled up is complete; it may stay.
        std::erase_if(
            after, [&](const auto& entry) { return !before.contains(entry.first) && entry.second == "c"; });
        // Apart from such copies, the files must match exactly: dst/big.bin still reads old, and
        // no new.bin or temporary file exists.
        EXPECT_EQ(after, before);
    }
}

TEST_F(ShellFileOpTest, DeletingAllEntriesOfAFolderKeepsTheFolder) {
    // Deletion takes no destination, so an empty string is passed.
    ShellFileOp(At("src/*.*"), "", FileOpDelete);

    EXPECT_TRUE(fs::is_directory(dir_ / "src"));
    EXPECT_TRUE(fs::is_empty(dir_ / "src"));
    // Nothing left to match is not an error.
    EXPECT_NO_THROW(ShellFileOp(At("src/*.*"), "", FileOpDelete));

    // Naming the folder itself, rather than a mask inside it, removes the folder.
    ShellFileOp(At("dst"), "", FileOpDelete);
    EXPECT_FALSE(fs::exists(dir_ / "dst"));
}

TEST_F(ShellFileOpTest, DeleteRemovesLinksButNotWhatTheyPointTo) {
    WriteFile(dir_ / "outside/keep.txt", "k");
    // src/link is a folder link whose target lies outside src.
    fs::create_directory_symlink(dir_ / "outside", dir_ / "src/link");

    ShellFileOp(At("src/*.*"), "", FileOpDelete);

    EXPECT_TRUE(fs::is_empty(dir_ / "src"));
    EXPECT_EQ(ReadFile(dir_ / "outside/keep.txt"), "k");
}

TEST_F(ShellFileOpTest, FailureNamesThePathAndTheSystemError) {
    // The source is missing for every kind, so each call must fail with a message carrying both
    // the source path and the system's text for that error.
    for (int kind : {FileOpCopy, FileOpDelete, FileOpMove, FileOpRename}) {
        try {
            ShellFileOp(At("missing.txt"), At("dst"), kind);
            ADD_FAILURE() << "kind " << kind << " did not fail";
        } catch (const ServiceError& error) {
            EXPECT_NE(std::string(error.what()).find(At("missing.txt")), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
                << error.what();
        }
    }
    // A mask inside a missing folder is an error, unlike a mask that matches nothing in an
    // existing folder.
    EXPECT_THROW(ShellFileOp(At("missing/*.*"), "", FileOpDelete), ServiceError);
}

TEST_F(ShellFileOpTest, OtherKindsDoNothing) {
    const Tree before = ListTree(dir_.path());
    // Kinds other than the four named ones are ignored, even for a missing source, and the tree is
    // left untouched.
    for (int kind : {0, 5, -1}) {
        EXPECT_NO_THROW(ShellFileOp(At("src/a.txt"), At("dst"), kind));
        EXPECT_NO_THROW(ShellFileOp(At("missing"), At("dst"), kind));
    }
    EXPECT_EQ(ListTree(dir_.path()), before);
}

TEST_F(ShellFileOpTest, RefusesToCopyAFolderIntoItself) {
    // Copying a folder into its own subfolder is refused.
    EXPECT_THROW(ShellFileOp(At("src"), At("src/sub"), FileOpCopy), ServiceError);
    // A file copied into the folder it already sits in would land on itself. This is refused too,
    // and a.txt keeps its content.
    EXPECT_THROW(ShellFileOp(At("src/a.txt"), At("src"), FileOpCopy), ServiceError);
    EXPECT_EQ(ReadFile(dir_ / "src/a.txt"), "a");
}

}  // namespace
}  // namespace vantrel

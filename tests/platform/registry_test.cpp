/*
 * Tests of FileRegistry, a registry kept in a JSON file. Values written under ClassesRoot and
 * LocalMachine persist in the file and are read back by a new instance opened on the same path.
 * Key and value names match without case, and backslashes at either end of a key are ignored. Keys
 * are deleted together with their whole subtree. Further tests check that reads and deletes on a
 * store that is not there create nothing, that a damaged or unwritable store raises PlatformError
 * and is left as it was, and how DefaultRegistryFile builds its path from XDG_CONFIG_HOME or HOME.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform_error.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

// Short names for the two roots the tests use.
constexpr auto HKCR = RegistryRoot::ClassesRoot;
constexpr auto HKLM = RegistryRoot::LocalMachine;

TEST(FileRegistry, ValuesPersistAndMatchWithoutCase) {
    const test::TempDir folder;
    const auto file = folder / "config/vantrel/registry.json";
    {
        // The first instance lives in its own scope and ends before the file is opened again, so
        // the later reads can only come from the file.
        FileRegistry registry(file);
        registry.WriteValue(HKCR, "*\\shellex\\PropertySheetHandlers\\{883373C3-BF89-11D1-BE35-080036B11A03}",
                            "", "Summary Properties Page");
        // The value holds non-ASCII text, quotes and a backslash, which must survive the JSON
        // round trip, and the key has leading and trailing backslashes that are ignored.
        registry.WriteValue(HKLM, "\\SOFTWARE\\Vendor\\Key\\", "Path", "/opt/编辑器 \"x\"\\bin");
        // The same key and value name in another case overwrite the earlier value rather than add
        // a second one, as the read of "path" returning "/usr/bin" shows.
        registry.WriteValue(HKLM, "software\\vendor\\key", "PATH", "/usr/bin");
    }
    FileRegistry reopened(file);
    // Both the key path and the letters inside its braces differ in case from the written key, yet
    // the value is found.
    EXPECT_EQ(reopened.ReadValue(
                  HKCR, "*\\SHELLEX\\propertysheethandlers\\{883373c3-bf89-11d1-be35-080036b11a03}", ""),
              "Summary Properties Page");
    EXPECT_EQ(reopened.ReadValue(HKLM, "Software\\Vendor\\Key", "path"), "/usr/bin");
    // The roots are separate stores; a missing value is not an empty one.
    EXPECT_EQ(reopened.ReadValue(HKCR, "Software\\Vendor\\Key", "Path"), std::nullopt);
    // The empty name is the key's default value; this key has a named value but no default, so the
    // read gives nullopt rather than "".
    EXPECT_EQ(reopened.ReadValue(HKLM, "Software\\Vendor\\Key", ""), std::nullopt);
    EXPECT_EQ(reopened.ReadValue(HKLM, "Software\\Vendor\\Missing", "Path"), std::nullopt);

    reopened.DeleteValue(HKLM, "Software\\Vendor\\Key", "Path");
    EXPECT_EQ(reopened.ReadValue(HKLM, "Software\\Vendor\\Key", "Path"), std::nullopt);
    // Deleting the key's only value leaves the key itself in place.
    EXPECT_TRUE(reopened.KeyExists(HKLM, "Software\\Vendor\\Key"));
    reopened.WriteValue(HKLM, "Software\\Vendor\\Key", "Text", "/opt/编辑器 \"x\"\\bin");
    // A fresh instance sees the write made after the delete, so that change reached the file too.
    EXPECT_EQ(FileRegistry(file).ReadValue(HKLM, "Software\\Vendor\\Key", "text"), "/opt/编辑器 \"x\"\\bin");
}

TEST(FileRegistry, KeysExistWithTheirSubkeysAndAreDeletedAsATree) {
    const test::TempDir folder;
    FileRegistry registry(folder / "registry.json");
    EXPECT_FALSE(registry.KeyExists(HKCR, "a"));
    // Creating a deep key makes each of its ancestors exist as well, so "a" and "a\b" are found
    // below.
    registry.CreateKey(HKCR, "a\\b\\c");
    registry.WriteValue(HKCR, "a\\bc", "v", "1");

    // An ancestor counts as existing through its subkeys, in any case and with backslashes at
    // either end trimmed.
    for (const char* key : {"a", "A\\B", "a\\b\\c", "a\\bc", "\\a\\b\\"}) {
        EXPECT_TRUE(registry.KeyExists(HKCR, key)) << key;
    }
    for (const char* key : {"a\\b\\c\\d", "a\\b\\", "b", "", "\\"}) {
        // Only "a\b\" exists here, because its trailing backslash is trimmed; a deeper key, an
        // unrelated one, the empty path and a lone backslash are not keys.
        EXPECT_EQ(registry.KeyExists(HKCR, key), std::string(key) == "a\\b\\") << key;
    }
    EXPECT_FALSE(registry.KeyExists(HKLM, "a"));

    // Deletion matches without case and removes the key's whole subtree.
    registry.DeleteKey(HKCR, "a\\B");
    EXPECT_FALSE(registry.KeyExists(HKCR, "a\\b\\c"));
    EXPECT_FALSE(registry.KeyExists(HKCR, "a\\b"));
    EXPECT_EQ(registry.ReadValue(HKCR, "a\\bc", "v"), "1") << "a sibling whose name starts alike stays";
    // Deleting a key or value that does not exist raises nothing.
    registry.DeleteKey(HKCR, "no\\such\\key");
    registry.DeleteValue(HKCR, "no\\such\\key", "v");
    // A path that trims to nothing cannot be created as a key and raises PlatformError.
    EXPECT_THROW(registry.CreateKey(HKCR, "\\"), PlatformError);
}

TEST(FileRegistry, ReadingAMissingStoreWritesNothing) {
    const test::TempDir folder;
    const auto file = folder / "sub/registry.json";
    FileRegistry registry(file);
    EXPECT_FALSE(registry.KeyExists(HKCR, "a"));
    EXPECT_EQ(registry.ReadValue(HKCR, "a", ""), std::nullopt);
    registry.DeleteKey(HKCR, "a");
    registry.DeleteValue(HKCR, "a", "");
    // None of the reads or deletes above created the store's folder, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(folder / "sub"));
}

TEST(FileRegistry, ADamagedOrUnwritableStoreRaisesAndIsLeftAsItWas) {
    const test::TempDir folder;
    // The three damaged contents are text that does not parse, a JSON array where an object is
    // expected, and a number where a string value is expected.
    for (const char* damaged : {"{not json", "[]", "{\"HKEY_CLASSES_ROOT\": {\"a\": {\"v\": 1}}}"}) {
        const auto file = folder / "registry.json";
        test::WriteFile(file, damaged);
        FileRegistry registry(file);
        EXPECT_THROW(registry.KeyExists(HKCR, "a"), PlatformError) << damaged;
        EXPECT_THROW(registry.WriteValue(HKCR, "a", "v", "2"), PlatformError) << damaged;
        // Both the read and the failed write leave the damaged bytes exactly as they were.
        EXPECT_EQ(test::ReadFile(file), damaged);
    }

    // A regular file stands where the store's folder must be created, so the write cannot succeed.
    test::WriteFile(folder / "blocked", "a file where the folder should be");
    FileRegistry unwritable(folder / "blocked/registry.json");
    EXPECT_THROW(unwritable.WriteValue(HKCR, "a", "v", "1"), PlatformError);
    EXPECT_EQ(test::ReadFile(folder / "blocked"), "a file where the folder should be");
}

TEST(FileRegistry, DefaultFileIsInTheUsersConfigurationFolder) {
    {
        const test::ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
        // An absolute XDG_CONFIG_HOME is used as is, with "vantrel/registry.json" appended.
        EXPECT_EQ(DefaultRegistryFile(), "/x/config/vantrel/registry.json");
    }
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME plus ".config".
    const test::ScopedEnv config("XDG_CONFIG_HOME", "relative");
    const test::ScopedEnv home("HOME", "/home/user");
    EXPECT_EQ(DefaultRegistryFile(), "/home/user/.config/vantrel/registry.json");
}

}  // namespace
}  // namespace vantrel::platform

#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <string>

#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

constexpr const char* Attribute = "user.DOSATTRIB";

class FileAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(file_, "x");
        if (::setxattr(file_.c_str(), "user.vantrel-probe", "1", 1, 0) != 0) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
    }

    std::string RawValue(const std::filesystem::path& path) const {
        std::array<char, 64> buffer{};
        const ssize_t size = ::getxattr(path.c_str(), Attribute, buffer.data(), buffer.size());
        return size < 0 ? "<none>" : std::string(buffer.data(), static_cast<std::size_t>(size));
    }

    test::TempDir temp_;
    std::filesystem::path file_ = temp_ / "file.txt";
};

TEST_F(FileAttributes, HiddenReplacesOtherAttributesOfFilesAndFolders) {
    const std::filesystem::path folder = temp_ / "kexam_inf";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::setxattr(file_.c_str(), Attribute, "0x21", 5, 0), 0);  // read-only and archive
    EXPECT_FALSE(IsHidden(file_));
    EXPECT_FALSE(IsHidden(folder));

    SetHidden(file_);
    SetHidden(folder);
    EXPECT_TRUE(IsHidden(file_));
    EXPECT_TRUE(IsHidden(folder));
    EXPECT_EQ(RawValue(file_), std::string("0x2\0", 4));

    SetHidden(temp_ / "missing");  // ignored
    EXPECT_FALSE(IsHidden(temp_ / "missing"));
}

TEST_F(FileAttributes, IsHiddenReadsTheHexPrefixOfServerValues) {
    const struct {
        std::string value;
        bool hidden;
    } cases[] = {
        {std::string("0x22\0\3\0\1\0", 9), true},  // a newer server's value: hex text, then binary data
        {"0x20", false},
        {"0X2", true},
        {"2", false},
        {"0xZZ", false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::setxattr(file_.c_str(), Attribute, c.value.data(), c.value.size(), 0), 0);
        EXPECT_EQ(IsHidden(file_), c.hidden) << c.value;
    }
}

}  // namespace
}  // namespace vantrel::platform

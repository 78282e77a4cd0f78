/*
 * Checks SetHidden and IsHidden against the user.DOSATTRIB extended attribute. The attribute is
 * read and written through the getfattr and setfattr tools, so each side is compared byte for byte
 * with what an outside program sees. The fixture writes a one-byte file and probes that the
 * temporary folder keeps user attributes and that both tools exist, skipping the test otherwise.
 * RawValue and WriteRawValue run the tools as shell commands and depend on their exit status.
 */
#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <string>

#include "support/package_tools.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

constexpr const char* Attribute = "user.DOSATTRIB";

class FileAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(file_, "x");
        // A throwaway attribute shows whether this filesystem accepts user attributes at all.
        if (::setxattr(file_.c_str(), "user.vantrel-probe", "1", 1, 0) != 0) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        if (!test::HasProgram("getfattr") || !test::HasProgram("setfattr")) {
            GTEST_SKIP() << "needs getfattr and setfattr (attr)";
        }
    }

    // What another program (the attr tools; the file-sharing server reads the same attribute) sees.
    static std::string RawValue(const std::filesystem::path& path) {
        int status = 0;
        std::string value = test::CommandOutput(
            std::string("getfattr --only-values -n ") + Attribute + " " + test::Quoted(path.string()),
            &status);
        return status == 0 ? value : "<none>";
    }

    // Written by another program, byte for byte (setfattr's hex form).
    static void WriteRawValue(const std::filesystem::path& path, const std::string& value) {
        // The hex form carries zero bytes that a text value could not. Each byte becomes two
        // lowercase digits, high nibble first, so 'A' (65) becomes "41".
        std::string hex = "0x";
        for (const unsigned char c : value) {
            static constexpr char Digits[] = "0123456789abcdef";
            hex += Digits[c >> 4];
            hex += Digits[c & 15];
        }
        int status = 0;
        test::CommandOutput(
            std::string("setfattr -n ") + Attribute + " -v " + hex + " " + test::Quoted(path.string()),
            &status);
        ASSERT_EQ(status, 0) << value;
    }

    test::TempDir temp_;
    // This must stay after temp_, because members are initialised in declaration order and this
    // one reads temp_.
    std::filesystem::path file_ = temp_ / "file.txt";
};

TEST_F(FileAttributes, HiddenReplacesOtherAttributesOfFilesAndFolders) {
    const std::filesystem::path folder = temp_ / "kexam_inf";
    std::filesystem::create_directory(folder);
    // Five bytes, including the trailing zero, so that the test shows SetHidden overwrites the old
    // value rather than adding to it.
    WriteRawValue(file_, std::string("0x21\0", 5));  // read-only and archive
    EXPECT_EQ(RawValue(folder), "<none>");

    SetHidden(file_);
    SetHidden(folder);
    // The result is the text 0x2 plus one zero byte, four bytes in all. It is the same whether the
    // path had another value, like the file, or none, like the folder.
    EXPECT_EQ(RawValue(file_), std::string("0x2\0", 4));
    EXPECT_EQ(RawValue(folder), std::string("0x2\0", 4));

    // A missing path raises nothing and creates nothing.
    SetHidden(temp_ / "missing");  // ignored
    EXPECT_FALSE(std::filesystem::exists(temp_ / "missing"));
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
    // A value counts only with a 0x or 0X prefix and readable hex digits, and trailing binary
    // after the digits is ignored. It is hidden when the bit that 0x2 sets is present, so 0x22
    // counts while 0x20, bare 2 and 0xZZ do not.
    for (const auto& c : cases) {
        WriteRawValue(file_, c.value);
        EXPECT_EQ(IsHidden(file_), c.hidden) << c.value;
    }
}

}  // namespace
}  // namespace vantrel::platform

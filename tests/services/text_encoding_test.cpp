#include "services/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "services/service_error.h"

namespace vantrel {
namespace {

TEST(TextEncoding, Utf8CheckIsStrict) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"考生文件夹", true},
        {"\xF0\x9F\x98\x80", true},   // U+1F600, four bytes
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xF0\x80\x80\xAF", false},  // overlong, four bytes
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE8\x80", false},          // cut short
        {"\x80", false},              // lone continuation byte
        {"\xBF\xBC\xC9\xFA", false},  // "考生" in GBK
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(TextEncoding, ConvertsBetweenGbkAndUtf8) {
    const std::string gbk = "\xBF\xBC\xC9\xFA\xCE\xC4\xBC\xFE\xBC\xD0 C:";  // "考生文件夹 C:"
    EXPECT_EQ(GbkFromUtf8("考生文件夹 C:"), gbk);
    EXPECT_EQ(Utf8FromUtf8OrGbk(gbk), "考生文件夹 C:");
    EXPECT_EQ(Utf8FromUtf8OrGbk("考生文件夹"), "考生文件夹");
    EXPECT_EQ(Utf8FromUtf8OrGbk(""), "");

    // A long text exercises the growth of the output buffer.
    std::string longText;
    for (int i = 0; i < 5000; ++i) {
        longText += "可写磁盘盘符";
    }
    EXPECT_EQ(Utf8FromUtf8OrGbk(GbkFromUtf8(longText)), longText);
}

TEST(TextEncoding, UnconvertibleTextRaises) {
    EXPECT_THROW(Utf8FromUtf8OrGbk("ok \xFF\xFF"), ServiceError);
    EXPECT_THROW(Utf8FromUtf8OrGbk("cut \xBF"), ServiceError);
    EXPECT_THROW(GbkFromUtf8("\xF0\x9F\x98\x80"), ServiceError);  // no GBK form
    EXPECT_THROW(GbkFromUtf8("\xC0\xAF"), ServiceError);
}

}  // namespace
}  // namespace vantrel

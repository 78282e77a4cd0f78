/*
 * Checks delCommentRegItem and CreateCommentRegItem against a registry stored as JSON in a
 * temporary folder. Each case starts from a fresh registry that holds a sibling key {other} under
 * the handlers key. It seeds the summary-page handler key when before is set, runs one of the two
 * calls, and compares the key's presence and default value with after.
 */
#include "marks/comment_reg_item.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

using platform::RegistryRoot;

const std::string Handlers = marks::PropertySheetHandlersKey;
const std::string HandlerKey = Handlers + "\\" + marks::SummaryPageHandler;

TEST(SummaryPageHandler, IsDeletedWhenPresentAndCreatedWhenMissing) {
    struct Case {
        const char* label;
        std::optional<std::string> before;  // the handler key's default value; nothing: no key
        bool restore;                       // CreateCommentRegItem, else delCommentRegItem
        // Expected default value afterwards, where nothing means the key is gone; the last case
        // shows that restoring leaves an existing value as it was.
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"hide a present page", "Summary Properties Page", false, std::nullopt},
        {"hide a missing page", std::nullopt, false, std::nullopt},
        {"restore a missing page", std::nullopt, true, "Summary Properties Page"},
        {"restore keeps a present key's value", "Another handler", true, "Another handler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        platform::FileRegistry registry(dir / "registry.json");
        registry.WriteValue(RegistryRoot::ClassesRoot, Handlers + "\\{other}", "", "kept");
        if (c.before) {
            registry.WriteValue(RegistryRoot::ClassesRoot, HandlerKey, "", *c.before);
        }
        if (c.restore) {
            marks::CreateCommentRegItem(registry, Handlers, marks::SummaryPageHandler);
        } else {
            marks::delCommentRegItem(registry, Handlers, marks::SummaryPageHandler);
        }
        EXPECT_EQ(registry.KeyExists(RegistryRoot::ClassesRoot, HandlerKey), c.after.has_value());
        EXPECT_EQ(registry.ReadValue(RegistryRoot::ClassesRoot, HandlerKey, ""), c.after);
        EXPECT_EQ(registry.ReadValue(RegistryRoot::ClassesRoot, Handlers + "\\{other}", ""), "kept");
        // Both calls work under ClassesRoot only: they leave the sibling key alone and write
        // nothing under LocalMachine.
        EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, HandlerKey));
    }
}

}  // namespace
}  // namespace vantrel::test

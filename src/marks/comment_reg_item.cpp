/*
 * Adds or removes one key below the classes root, at key joined to item. Each function checks
 * whether the key exists first, so calling it again changes nothing more.
 */
#include "marks/comment_reg_item.h"

#include "platform/registry.h"

namespace vantrel::marks {
namespace {

using platform::RegistryRoot;

// Joins the two with a single backslash, the registry's separator between keys.
std::string HandlerKey(const std::string& key, const std::string& item) {
    return key + "\\" + item;
}

}  // namespace

void delCommentRegItem(platform::Registry& registry, const std::string& key, const std::string& item) {
    if (registry.KeyExists(RegistryRoot::ClassesRoot, HandlerKey(key, item))) {
        registry.DeleteKey(RegistryRoot::ClassesRoot, HandlerKey(key, item));
    }
}

void CreateCommentRegItem(platform::Registry& registry, const std::string& key, const std::string& item) {
    if (!registry.KeyExists(RegistryRoot::ClassesRoot, HandlerKey(key, item))) {
        // The empty value name writes the key's default value.
        registry.WriteValue(RegistryRoot::ClassesRoot, HandlerKey(key, item), "", SummaryPageName);
    }
}

}  // namespace vantrel::marks

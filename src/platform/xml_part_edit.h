#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {

// An element or attribute name: namespace and local name, with the prefix to declare when the namespace
// is not declared where a new element is written. An empty namespace is no namespace.
struct XmlName {
    std::string ns;
    std::string localName;
    std::string prefix;
};

// Edits of XML package parts that keep everything else of the part byte for byte as it was (declaration,
// line breaks, prefixes and namespace declarations, comments, unknown elements): the new text is spliced
// in where it belongs. New elements take the prefix (or default namespace) in scope for their namespace,
// and declare their own when there is none. Parts in UTF-8 or UTF-16 are edited; each raises
// PlatformError when the part is not well-formed XML or written in another character encoding.

// The part with the text of each named child of the first container element set: the first such child
// keeps its attributes and gets the text, further ones are removed, missing ones are added at the end of
// the container. Raises also when there is no container.
std::string SetChildTexts(std::string_view xml, const XmlName& container,
                          const std::vector<std::pair<XmlName, std::string>>& texts);

// The part with an empty element carrying attributes (an attribute without namespace is unprefixed) added
// as the last child of the root.
std::string AppendToRoot(std::string_view xml, const XmlName& element,
                         const std::vector<std::pair<XmlName, std::string>>& attributes);

// The text of the first child named field of the first container; nothing when either is missing.
std::optional<std::string> ChildText(std::string_view xml, const XmlName& container, const XmlName& field);

// The attributes (by qualified name) of every element named element, in document order.
std::vector<std::map<std::string, std::string>> ElementAttributes(std::string_view xml,
                                                                  const XmlName& element);

}  // namespace vantrel::platform

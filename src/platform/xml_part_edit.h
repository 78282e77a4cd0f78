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

// Edits of XML package parts that keep everything else of the part as it was (declarations, comments,
// unknown elements). Each raises PlatformError when the part is not well-formed XML.

// The part with the text of each named child of the first container element set: the first such child
// keeps its attributes and gets the text, further ones are removed, missing ones are added at the end of
// the container. Raises also when there is no container.
std::string SetChildTexts(std::string_view xml, const XmlName& container,
                          const std::vector<std::pair<XmlName, std::string>>& texts);

// The part with an empty element carrying attributes (unprefixed) added as the last child of the root.
std::string AppendToRoot(std::string_view xml, const XmlName& element,
                         const std::vector<std::pair<std::string, std::string>>& attributes);

// The text of the first child named field of the first container; nothing when either is missing.
std::optional<std::string> ChildText(std::string_view xml, const XmlName& container, const XmlName& field);

// The attributes (by qualified name) of every element named element, in document order.
std::vector<std::map<std::string, std::string>> ElementAttributes(std::string_view xml,
                                                                  const XmlName& element);

}  // namespace vantrel::platform

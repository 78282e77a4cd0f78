#include "platform/xml_part_edit.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool Named(const QXmlStreamReader& reader, const XmlName& name) {
    return reader.namespaceUri() == Q(name.ns) && reader.name() == Q(name.localName);
}

QXmlStreamReader ReaderOf(std::string_view xml) {
    return QXmlStreamReader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
}

void ThrowIfBroken(const QXmlStreamReader& reader) {
    if (reader.hasError()) {
        throw PlatformError(
            "a part of the package is not well-formed XML: " + reader.errorString().toStdString() +
            " (line " + std::to_string(reader.lineNumber()) + ")");
    }
}

// Copies a part token by token; the caller decides on elements it is interested in.
class PartCopy {
  public:
    explicit PartCopy(std::string_view xml) : reader_(ReaderOf(xml)), writer_(&out_) {}

    QXmlStreamReader& reader() { return reader_; }
    QXmlStreamWriter& writer() { return writer_; }
    int depth() const { return static_cast<int>(declared_.size()); }

    // The next token, with the element depth and the namespaces in scope kept up to date. The token is
    // not copied yet.
    bool Next() {
        if (pendingEnd_) {
            declared_.pop_back();
            pendingEnd_ = false;
        }
        if (reader_.atEnd()) {
            return false;
        }
        const auto token = reader_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            std::vector<QString> uris;
            for (const auto& declaration : reader_.namespaceDeclarations()) {
                uris.push_back(declaration.namespaceUri().toString());
            }
            declared_.push_back(std::move(uris));
        } else if (token == QXmlStreamReader::EndElement) {
            pendingEnd_ = true;
        }
        return token != QXmlStreamReader::Invalid;
    }

    void Copy() { writer_.writeCurrentToken(reader_); }

    // Leaves out the rest of the current element (the start tag must be written or left out already).
    void SkipElement() {
        reader_.skipCurrentElement();
        pendingEnd_ = true;
    }

    // Writes a new element holding text (or an empty one), declaring its namespace when needed.
    void WriteNew(const XmlName& name, const std::optional<std::string>& text,
                  const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
        if (!name.ns.empty() && !InScope(Q(name.ns))) {
            writer_.writeNamespace(Q(name.ns), Q(name.prefix));
        }
        if (text) {
            writer_.writeStartElement(Q(name.ns), Q(name.localName));
        } else {
            writer_.writeEmptyElement(Q(name.ns), Q(name.localName));
        }
        for (const auto& [attribute, value] : attributes) {
            writer_.writeAttribute(Q(attribute), Q(value));
        }
        if (text) {
            writer_.writeCharacters(Q(*text));
            writer_.writeEndElement();
        }
    }

    std::string Result() {
        ThrowIfBroken(reader_);
        return out_.toStdString();
    }

  private:
    bool InScope(const QString& uri) const {
        for (const auto& level : declared_) {
            for (const auto& declaredUri : level) {
                if (declaredUri == uri) {
                    return true;
                }
            }
        }
        return false;
    }

    QXmlStreamReader reader_;
    QByteArray out_;
    QXmlStreamWriter writer_;
    std::vector<std::vector<QString>> declared_;  // namespace declarations of the open elements
    bool pendingEnd_ = false;
};

}  // namespace

std::string SetChildTexts(std::string_view xml, const XmlName& container,
                          const std::vector<std::pair<XmlName, std::string>>& texts) {
    PartCopy copy(xml);
    QXmlStreamReader& reader = copy.reader();
    int containerDepth = 0;  // 0: not reached yet; -1: passed
    std::vector<bool> written(texts.size(), false);
    while (copy.Next()) {
        if (reader.isStartElement() && containerDepth == 0 && Named(reader, container)) {
            containerDepth = copy.depth();
        } else if (reader.isStartElement() && containerDepth > 0 && copy.depth() == containerDepth + 1) {
            std::size_t field = 0;
            while (field < texts.size() && !Named(reader, texts[field].first)) {
                ++field;
            }
            if (field < texts.size()) {
                if (!written[field]) {
                    copy.Copy();
                    copy.writer().writeCharacters(Q(texts[field].second));
                    copy.writer().writeEndElement();
                    written[field] = true;
                }
                copy.SkipElement();
                continue;
            }
        } else if (reader.isEndElement() && containerDepth > 0 && copy.depth() == containerDepth) {
            for (std::size_t field = 0; field < texts.size(); ++field) {
                if (!written[field]) {
                    copy.WriteNew(texts[field].first, texts[field].second);
                }
            }
            containerDepth = -1;
        }
        copy.Copy();
    }
    std::string result = copy.Result();
    if (containerDepth == 0) {
        throw PlatformError("the part has no element " + container.localName);
    }
    return result;
}

std::string AppendToRoot(std::string_view xml, const XmlName& element,
                         const std::vector<std::pair<std::string, std::string>>& attributes) {
    PartCopy copy(xml);
    while (copy.Next()) {
        if (copy.reader().isEndElement() && copy.depth() == 1) {
            copy.WriteNew(element, std::nullopt, attributes);
        }
        copy.Copy();
    }
    return copy.Result();
}

std::optional<std::string> ChildText(std::string_view xml, const XmlName& container, const XmlName& field) {
    QXmlStreamReader reader = ReaderOf(xml);
    int depth = 0;
    int containerDepth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (containerDepth == 0 && Named(reader, container)) {
                containerDepth = depth;
            } else if (containerDepth > 0 && depth == containerDepth + 1 && Named(reader, field)) {
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                ThrowIfBroken(reader);
                return text.toStdString();
            }
        } else if (reader.isEndElement()) {
            if (depth == containerDepth) {
                return std::nullopt;
            }
            --depth;
        }
    }
    ThrowIfBroken(reader);
    return std::nullopt;
}

std::vector<std::map<std::string, std::string>> ElementAttributes(std::string_view xml,
                                                                  const XmlName& element) {
    QXmlStreamReader reader = ReaderOf(xml);
    std::vector<std::map<std::string, std::string>> found;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && Named(reader, element)) {
            std::map<std::string, std::string> attributes;
            for (const auto& attribute : reader.attributes()) {
                attributes[attribute.qualifiedName().toString().toStdString()] =
                    attribute.value().toString().toStdString();
            }
            found.push_back(std::move(attributes));
        }
    }
    ThrowIfBroken(reader);
    return found;
}

}  // namespace vantrel::platform

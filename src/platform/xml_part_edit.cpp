/*
 * Edits the XML parts of a package as text. A part's bytes are decoded from UTF-8 or UTF-16 and
 * walked with QXmlStreamReader to find the character offsets of tags. New text is spliced into
 * those ranges, so everything outside the edited elements keeps its exact spelling, and the result
 * is encoded back into the part's own encoding. SetChildTexts and AppendToRoot gather
 * non-overlapping splices in one walk and apply them at the end, while ChildText and
 * ElementAttributes only read. A part that is not well-formed or is in another encoding raises
 * PlatformError.
 */
#include "platform/xml_part_edit.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Matches by namespace URI and local name, so any prefix bound to the same namespace matches, or
// none at all.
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

bool IsUtf16(QStringConverter::Encoding encoding) {
    return encoding == QStringConverter::Utf16 || encoding == QStringConverter::Utf16LE ||
           encoding == QStringConverter::Utf16BE;
}

// A part decoded into text, and the way back to bytes in the same encoding (and byte order mark).
class PartText {
  public:
    explicit PartText(std::string_view bytes) : bytes_(bytes) {
        const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
        // Giving '<' as the expected first character lets detection recognise UTF-16 without a
        // byte order mark; data it cannot place is taken as UTF-8.
        encoding_ = QStringConverter::encodingForData(view, u'<').value_or(QStringConverter::Utf8);
        if (encoding_ != QStringConverter::Utf8 && !IsUtf16(encoding_)) {
            throw PlatformError("a part of the package is in a character encoding that is not edited");
        }
        // Remembered so that Encode writes a byte order mark back exactly when the part began with
        // one.
        bom_ = view.startsWith("\xEF\xBB\xBF") || view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF");
        QStringDecoder decoder(encoding_);
        text_ = decoder(view);
        if (decoder.hasError()) {
            throw PlatformError("a part of the package holds bytes that are not text in its encoding");
        }
    }

    const QString& text() const { return text_; }

    // True when an encoding declared in the part is the one its bytes are in.
    bool Declares(const QString& declared) const {
        if (declared.isEmpty()) {
            return true;
        }
        const auto named = QStringConverter::encodingForName(declared.toLatin1().constData());
        // Any UTF-16 name matches any UTF-16 data, because the bytes themselves settle the byte
        // order; a name Qt does not know counts as a mismatch and makes the walk throw.
        return named && (*named == encoding_ || (IsUtf16(*named) && IsUtf16(encoding_)));
    }

    std::string Encode(const QString& edited) const {
        QStringEncoder encoder(encoding_,
                               bom_ ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encoder(edited);
        return bytes.toStdString();
    }

    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
    QString text_;
    QStringConverter::Encoding encoding_ = QStringConverter::Utf8;
    bool bom_ = false;
};

// Walks the elements of a part, with the namespaces in scope and where each tag lies in the text.
class ElementWalk {
  public:
    // The reader parses the decoded text, so every offset it reports is an index into part.text()
    // and serves directly as a splice position; the part must outlive the walk.
    explicit ElementWalk(const PartText& part) : part_(part), reader_(part.text()) {}

    // The next start or end of an element; false at the end of the part. Raises when the part is broken.
    bool Next() {
        // An element is popped only on the following call, so at its end it is still on open_:
        // depth, StartTagEnd and the namespaces it declares still apply to it.
        if (pendingEnd_) {
            open_.pop_back();
            pendingEnd_ = false;
        }
        while (!reader_.atEnd()) {
            const auto token = reader_.readNext();
            if (token == QXmlStreamReader::StartDocument &&
                !part_.Declares(reader_.documentEncoding().toString())) {
                throw PlatformError("a part of the package declares another character encoding than its own");
            }
            if (token == QXmlStreamReader::StartElement) {
                // characterOffset here lies just past the start tag; the end of an empty-element
                // tag reports the same offset, which EmptyElementEnd relies on.
                Open element{reader_.characterOffset(), {}};
                for (const auto& declaration : reader_.namespaceDeclarations()) {
                    element.declared.emplace_back(declaration.prefix().toString(),
                                                  declaration.namespaceUri().toString());
                }
                open_.push_back(std::move(element));
                return true;
            }
            if (token == QXmlStreamReader::EndElement) {
                pendingEnd_ = true;
                return true;
            }
        }
        ThrowIfBroken(reader_);
        return false;
    }

    bool AtStart() const { return reader_.isStartElement(); }
    bool AtEnd() const { return reader_.isEndElement(); }
    bool Is(const XmlName& name) const { return Named(reader_, name); }
    int depth() const { return static_cast<int>(open_.size()); }
    QString QualifiedName() const { return reader_.qualifiedName().toString(); }

    // Just past the '>' of the current tag; where its '<' is ('<' does not occur inside a tag).
    qsizetype TagEnd() const { return reader_.characterOffset(); }
    qsizetype TagBegin() const { return part_.text().lastIndexOf(u'<', TagEnd() - 1); }
    // At an end: the element is written as one empty-element tag ("<a/>").
    bool EmptyElementEnd() const { return TagEnd() == open_.back().startTagEnd; }
    // Where the start tag of the current element ends.
    qsizetype StartTagEnd() const { return open_.back().startTagEnd; }

    // At a start: moves to the end of the element.
    void Skip() {
        // The skipped descendants are never pushed onto open_; the reader stops on the element's
        // end, and the next call to Next pops the element itself.
        reader_.skipCurrentElement();
        ThrowIfBroken(reader_);
        pendingEnd_ = true;
    }

    // The prefix bound to uri where the walk is (empty for the default namespace, which binds elements
    // only); nothing when none is.
    std::optional<QString> PrefixFor(const QString& uri, bool forElement) const {
        // An inner declaration of a prefix hides outer ones. With xmlns:a="u1" outside and
        // xmlns:a="u2" inside, asking for u1 inside finds nothing, so the new element gets its own
        // declaration instead of a prefix that means u2 there.
        QSet<QString> shadowed;
        for (auto level = open_.rbegin(); level != open_.rend(); ++level) {
            for (const auto& [prefix, boundUri] : level->declared) {
                if (shadowed.contains(prefix)) {
                    continue;
                }
                shadowed.insert(prefix);
                // Attributes never take the default namespace, so for them an empty prefix does
                // not count as bound.
                if (boundUri == uri && (forElement || !prefix.isEmpty())) {
                    return prefix;
                }
            }
        }
        return std::nullopt;
    }

    // The default namespace where the walk is; empty when there is none.
    QString DefaultNamespace() const {
        for (auto level = open_.rbegin(); level != open_.rend(); ++level) {
            for (const auto& [prefix, uri] : level->declared) {
                if (prefix.isEmpty()) {
                    return uri;
                }
            }
        }
        return {};
    }

  private:
    struct Open {
        qsizetype startTagEnd;
        std::vector<std::pair<QString, QString>> declared;  // prefix, namespace
    };

    const PartText& part_;
    QXmlStreamReader reader_;
    std::vector<Open> open_;  // the elements the walk is in
    bool pendingEnd_ = false;
};

// '\r' is always written as a character reference, and in attributes '\n' and '\t' are too,
// because a parser would otherwise turn them into line feeds or spaces. '>' is escaped as well,
// which keeps "]]>" out of text.
QString Escaped(const std::string& text, bool inAttribute) {
    QString escaped;
    for (const QChar c : Q(text)) {
        if (c == u'&') {
            escaped += QStringLiteral("&amp;");
        } else if (c == u'<') {
            escaped += QStringLiteral("&lt;");
        } else if (c == u'>') {
            escaped += QStringLiteral("&gt;");
        } else if (c == u'"' && inAttribute) {
            escaped += QStringLiteral("&quot;");
        } else if (c == u'\r' || (inAttribute && (c == u'\n' || c == u'\t'))) {
            escaped += QStringLiteral("&#") + QString::number(c.unicode()) + u';';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A new element as it is written where the walk is: text or empty, with the declarations it needs.
QString NewElement(const ElementWalk& at, const XmlName& name, const std::optional<std::string>& text,
                   const std::vector<std::pair<XmlName, std::string>>& attributes = {}) {
    QString declarations;
    // Returns the name as it is written where the walk stands, and adds to declarations any xmlns
    // the new element must carry. A declaration already added is not repeated, so an element and
    // its attributes in one new namespace share it.
    auto nameOf = [&](const XmlName& xmlName, bool forElement) {
        const QString uri = Q(xmlName.ns);
        const QString local = Q(xmlName.localName);
        if (uri.isEmpty()) {
            if (forElement && !at.DefaultNamespace().isEmpty()) {
                // The xmlns="" puts the new element in no namespace rather than in the default one
                // it would inherit.
                declarations += QStringLiteral(" xmlns=\"\"");  // leaves the default namespace in scope
            }
            return local;
        }
        std::optional<QString> prefix = at.PrefixFor(uri, forElement);
        if (!prefix) {
            // No prefix is bound here, so the name's own prefix is used and declared on the new
            // element.
            prefix = Q(xmlName.prefix);
            const QString declaration = (prefix->isEmpty() ? QString(QStringLiteral(" xmlns"))
                                                           : QStringLiteral(" xmlns:") + *prefix) +
                                        QStringLiteral("=\"") + Escaped(xmlName.ns, true) + u'"';
            if (!declarations.contains(declaration)) {
                declarations += declaration;
            }
        }
        return prefix->isEmpty() ? local : *prefix + u':' + local;
    };
    const QString qualified = nameOf(name, true);
    QString written;
    for (const auto& [attribute, value] : attributes) {
        written += u' ' + nameOf(attribute, false) + QStringLiteral("=\"") + Escaped(value, true) + u'"';
    }
    QString element = u'<' + qualified + declarations + written;
    if (!text) {
        return element + QStringLiteral("/>");
    }
    return element + u'>' + Escaped(*text, false) + QStringLiteral("</") + qualified + u'>';
}

struct Splice {
    qsizetype from;
    qsizetype to;
    QString with;
};

// Applies splices given in the order of the text, none overlapping another.
std::string Spliced(const PartText& part, const std::vector<Splice>& splices) {
    if (splices.empty()) {
        // With nothing to change, the original bytes come back untouched instead of being
        // re-encoded.
        return part.bytes();
    }
    QString text = part.text();
    // Applying the splices from last to first keeps the offsets of the earlier ones valid, since
    // each replace only shifts the text after it.
    for (auto splice = splices.rbegin(); splice != splices.rend(); ++splice) {
        text.replace(splice->from, splice->to - splice->from, splice->with);
    }
    return part.Encode(text);
}

// Puts children at the end of the element whose end the walk is at.
Splice AppendChildren(const ElementWalk& at, const QString& children) {
    // For "<a/>", the final "/>" becomes ">children</a>"; otherwise the children go just before
    // the '<' of the end tag.
    if (at.EmptyElementEnd()) {
        return {at.TagEnd() - 2, at.TagEnd(),
                u'>' + children + QStringLiteral("</") + at.QualifiedName() + u'>'};
    }
    return {at.TagBegin(), at.TagBegin(), children};
}

}  // namespace

// Only the first element named container is edited. Among its direct children, the first of each
// field gets the new text in place of all its content, children included. Later ones of the same
// field are removed, and fields not found are appended at the container's end in the given order.
// Example: texts title "x" and creator "y", with a container holding <title/><title>a</title>,
// give <title>x</title><creator>y</creator>.
std::string SetChildTexts(std::string_view xml, const XmlName& container,
                          const std::vector<std::pair<XmlName, std::string>>& texts) {
    const PartText part(xml);
    ElementWalk walk(part);
    std::vector<Splice> splices;
    int containerDepth = 0;  // 0: not reached yet; -1: passed
    std::vector<bool> written(texts.size(), false);
    while (walk.Next()) {
        if (walk.AtStart() && containerDepth == 0 && walk.Is(container)) {
            containerDepth = walk.depth();
        } else if (walk.AtStart() && containerDepth > 0 && walk.depth() == containerDepth + 1) {
            std::size_t field = 0;
            while (field < texts.size() && !walk.Is(texts[field].first)) {
                ++field;
            }
            if (field == texts.size()) {
                // A child that is no field is not skipped: the walk enters it, but its descendants
                // lie deeper than containerDepth + 1 and are passed over.
                continue;
            }
            // Taken before Skip, while the reader still stands on the start tag.
            const qsizetype begin = walk.TagBegin();
            walk.Skip();
            if (written[field]) {
                splices.push_back({begin, walk.TagEnd(), QString()});
            } else if (walk.EmptyElementEnd()) {
                splices.push_back({walk.TagEnd() - 2, walk.TagEnd(),
                                   u'>' + Escaped(texts[field].second, false) + QStringLiteral("</") +
                                       walk.QualifiedName() + u'>'});
            } else {
                splices.push_back({walk.StartTagEnd(), walk.TagBegin(), Escaped(texts[field].second, false)});
            }
            written[field] = true;
        } else if (walk.AtEnd() && containerDepth > 0 && walk.depth() == containerDepth) {
            QString missing;
            for (std::size_t field = 0; field < texts.size(); ++field) {
                if (!written[field]) {
                    missing += NewElement(walk, texts[field].first, texts[field].second);
                }
            }
            if (!missing.isEmpty()) {
                splices.push_back(AppendChildren(walk, missing));
            }
            // Marking the container as passed keeps a later element of the same name from being
            // edited.
            containerDepth = -1;
        }
    }
    // A part without the container raises instead of coming back unchanged.
    if (containerDepth == 0) {
        throw PlatformError("the part has no element " + container.localName);
    }
    return Spliced(part, splices);
}

std::string AppendToRoot(std::string_view xml, const XmlName& element,
                         const std::vector<std::pair<XmlName, std::string>>& attributes) {
    const PartText part(xml);
    ElementWalk walk(part);
    std::vector<Splice> splices;
    while (walk.Next()) {
        // Depth 1 at an end is the end of the root element, reached once in a well-formed part.
        if (walk.AtEnd() && walk.depth() == 1) {
            splices.push_back(AppendChildren(walk, NewElement(walk, element, std::nullopt, attributes)));
        }
    }
    return Spliced(part, splices);
}

// Reads the raw bytes without PartText and returns the text of the first field element directly
// inside the first container, with the text of its descendants joined in. It returns nothing when
// the container ends without one or does not occur.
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
            // At an end, depth equal to containerDepth means the container closes; before any
            // container is found containerDepth is 0 and depth is at least 1, so this cannot fire
            // early.
            if (depth == containerDepth) {
                return std::nullopt;
            }
            --depth;
        }
    }
    ThrowIfBroken(reader);
    return std::nullopt;
}

// Collects the attributes of every element with that name, in document order, keyed by the name as
// written with its prefix: "r:id" and "id" are different keys.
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

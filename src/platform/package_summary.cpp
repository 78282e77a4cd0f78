/*
 * Reads and writes the Comments and Keywords of zip-packaged office documents. KindOfPackage picks
 * the kind from the parts present. SetPackageSummary then sends the call to SetCoreSummary for
 * Office Open XML or SetMetaSummary for OpenDocument. Each rewrites its summary part through
 * SetChildTexts and, when that part had to be created, makes it known to the package:
 * RegisterCorePart adds a relationship and a content type override, while SetMetaSummary adds a
 * manifest entry. PackageComments reads dc:description back. Zip entry names carry no leading
 * slash, while content type PartNames do.
 */
#include "platform/package_summary.h"

#include <set>

#include "platform/platform_error.h"
#include "platform/xml_part_edit.h"
#include "services/string_utils.h"

namespace vantrel::platform {
namespace {

// Office Open XML.
const std::string ContentTypesPart = "[Content_Types].xml";
const std::string PackageRelationshipsPart = "_rels/.rels";
const std::string DefaultCorePart = "docProps/core.xml";
const std::string CoreRelationshipType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const std::string CoreContentType = "application/vnd.openxmlformats-package.core-properties+xml";
const std::string ContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const std::string RelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const XmlName CoreProperties{"http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
                             "coreProperties", "cp"};
const XmlName CoreKeywords{CoreProperties.ns, "keywords", "cp"};
const XmlName DcDescription{"http://purl.org/dc/elements/1.1/", "description", "dc"};
// Used when the package has no core properties part yet; the cp and dc prefixes for the two
// properties written here are declared on its root.
const char* const EmptyCoreProperties =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties"
    " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
    " xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"></cp:coreProperties>";
// Starting text for _rels/.rels when the package has none; RegisterCorePart appends to it and
// writes it back, which creates the part.
const char* const EmptyRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";

// OpenDocument.
const std::string MetaPart = "meta.xml";
const std::string ManifestPart = "META-INF/manifest.xml";
const std::string OpenDocumentMimePrefix = "application/vnd.oasis.opendocument.";
const XmlName OfficeMeta{"urn:oasis:names:tc:opendocument:xmlns:office:1.0", "meta", "office"};
const XmlName MetaKeyword{"urn:oasis:names:tc:opendocument:xmlns:meta:1.0", "keyword", "meta"};
const XmlName ManifestFileEntry{"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "file-entry",
                                "manifest"};
// Starting meta.xml for an OpenDocument package that lacks one; office:meta is the element
// SetMetaSummary fills.
const char* const EmptyMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " office:version=\"1.2\"><office:meta></office:meta></office:document-meta>";

// Relationship and content type attributes carry no namespace, so they are written with an empty
// namespace and prefix.
XmlName Unqualified(const std::string& name) {
    return {"", name, ""};
}

// For parts the package must already have; a missing one raises PlatformError naming the part.
std::string RequiredPart(const ZipPackage& package, const std::string& name) {
    auto content = package.Read(name);
    if (!content) {
        throw PlatformError("the package has no part " + name);
    }
    return *content;
}

// The core properties part named by the package relationships, without its leading "/"; empty when no
// relationship names one.
std::string RelatedCorePart(const ZipPackage& package) {
    const auto relationships = package.Read(PackageRelationshipsPart);
    if (!relationships) {
        return {};
    }
    // The first relationship of the core properties type that points inside the package wins;
    // External targets are skipped because they name no part of the zip.
    for (auto& attributes : ElementAttributes(*relationships, {RelationshipsNs, "Relationship", ""})) {
        std::string target = attributes["Target"];
        if (attributes["Type"] == CoreRelationshipType && attributes["TargetMode"] != "External") {
            // Targets may be package-absolute or start with "./", while zip entry names do not.
            // For example, "/./docProps/core.xml" loses "/" and then "./", giving
            // "docProps/core.xml".
            while (!target.empty() && (target.front() == '/' || target.rfind("./", 0) == 0)) {
                target.erase(0, target.front() == '/' ? 1 : 2);
            }
            return target;
        }
    }
    return {};
}

// Makes a new core properties part known: a relationship from the package and a content type override.
void RegisterCorePart(ZipPackage& package, const std::string& part) {
    const std::string relationships = package.Read(PackageRelationshipsPart).value_or(EmptyRelationships);
    std::set<std::string> ids;
    for (auto& attributes : ElementAttributes(relationships, {RelationshipsNs, "Relationship", ""})) {
        ids.insert(attributes["Id"]);
    }
    // Picks the lowest free id: with rId1 and rId3 taken, the new relationship gets rId2.
    int number = 1;
    while (ids.count("rId" + std::to_string(number)) > 0) {
        ++number;
    }
    package.Put(PackageRelationshipsPart, AppendToRoot(relationships, {RelationshipsNs, "Relationship", ""},
                                                       {{Unqualified("Id"), "rId" + std::to_string(number)},
                                                        {Unqualified("Type"), CoreRelationshipType},
                                                        {Unqualified("Target"), part}}));

    // The content types part must exist, and KindOfPackage has already seen it. An override whose
    // PartName matches "/" plus the part, ignoring case, is kept as it is rather than added a
    // second time.
    const std::string contentTypes = RequiredPart(package, ContentTypesPart);
    for (auto& attributes : ElementAttributes(contentTypes, {ContentTypesNs, "Override", ""})) {
        if (EqualsIgnoreCase(attributes["PartName"], "/" + part)) {
            return;
        }
    }
    package.Put(ContentTypesPart, AppendToRoot(contentTypes, {ContentTypesNs, "Override", ""},
                                               {{Unqualified("PartName"), "/" + part},
                                                {Unqualified("ContentType"), CoreContentType}}));
}

// A related part is used only if the zip really has it. Otherwise docProps/core.xml is edited,
// created from the empty template when absent, and then registered. Without a usable relationship
// a new one is always added.
void SetCoreSummary(ZipPackage& package, const std::string& comments, const std::string& keywords) {
    std::string part = RelatedCorePart(package);
    const bool related = !part.empty() && package.Has(part);
    if (!related) {
        part = DefaultCorePart;
    }
    const std::string core = package.Read(part).value_or(EmptyCoreProperties);
    package.Put(part,
                SetChildTexts(core, CoreProperties, {{DcDescription, comments}, {CoreKeywords, keywords}}));
    if (!related) {
        RegisterCorePart(package, part);
    }
}

// meta.xml always lives at the package root.
void SetMetaSummary(ZipPackage& package, const std::string& comments, const std::string& keywords) {
    const auto meta = package.Read(MetaPart);
    package.Put(MetaPart, SetChildTexts(meta.value_or(EmptyMeta), OfficeMeta,
                                        {{DcDescription, comments}, {MetaKeyword, keywords}}));
    // When meta.xml was created here, a file-entry with media type text/xml is added to the
    // manifest. A package without a manifest gets no entry.
    if (!meta) {
        const auto manifest = package.Read(ManifestPart);
        if (manifest) {
            package.Put(ManifestPart,
                        AppendToRoot(*manifest, ManifestFileEntry,
                                     {{{ManifestFileEntry.ns, "full-path", "manifest"}, MetaPart},
                                      {{ManifestFileEntry.ns, "media-type", "manifest"}, "text/xml"}}));
        }
    }
}

}  // namespace

// [Content_Types].xml is checked first and marks Office Open XML. Otherwise a mimetype entry
// starting with the OpenDocument prefix marks OpenDocument, for example
// "application/vnd.oasis.opendocument.text". So does the case with no mimetype entry at all but
// with both the manifest and meta.xml. Any other mimetype, such as "application/zip", gives None.
PackageKind KindOfPackage(const ZipPackage& package) {
    if (package.Has(ContentTypesPart)) {
        return PackageKind::OfficeOpenXml;
    }
    const auto mimetype = package.Read("mimetype");
    if ((mimetype && mimetype->rfind(OpenDocumentMimePrefix, 0) == 0) ||
        (!mimetype && package.Has(ManifestPart) && package.Has(MetaPart))) {
        return PackageKind::OpenDocument;
    }
    return PackageKind::None;
}

// Only the two known kinds are handled; None raises PlatformError before anything is written.
void SetPackageSummary(ZipPackage& package, PackageKind kind, const std::string& comments,
                       const std::string& keywords) {
    if (kind == PackageKind::OfficeOpenXml) {
        SetCoreSummary(package, comments, keywords);
    } else if (kind == PackageKind::OpenDocument) {
        SetMetaSummary(package, comments, keywords);
    } else {
        throw PlatformError("the package is not an office document");
    }
}

// Reads only. Unlike SetCoreSummary, it does not fall back to docProps/core.xml, so a package
// without a core relationship gives empty Comments. A missing part or element also gives an empty
// string.
std::string PackageComments(const ZipPackage& package, PackageKind kind) {
    if (kind == PackageKind::OfficeOpenXml) {
        const std::string part = RelatedCorePart(package);
        const auto core = part.empty() ? std::nullopt : package.Read(part);
        return core ? ChildText(*core, CoreProperties, DcDescription).value_or("") : std::string();
    }
    if (kind == PackageKind::OpenDocument) {
        const auto meta = package.Read(MetaPart);
        return meta ? ChildText(*meta, OfficeMeta, DcDescription).value_or("") : std::string();
    }
    throw PlatformError("the package is not an office document");
}

}  // namespace vantrel::platform

#pragma once

#include <string>

#include "platform/zip_package.h"

namespace vantrel::platform {

// Summary properties of zip-packaged office documents. Office Open XML packages keep them in the core
// properties part (dc:description, cp:keywords), found through the package relationships; OpenDocument
// packages keep them in meta.xml (dc:description, meta:keyword). A missing part is created and made known
// to the package (relationship and content type, or manifest entry).

enum class PackageKind { None, OfficeOpenXml, OpenDocument };

PackageKind KindOfPackage(const ZipPackage& package);

// Sets Comments and Keywords in a package of a known kind; raises PlatformError.
void SetPackageSummary(ZipPackage& package, PackageKind kind, const std::string& comments,
                       const std::string& keywords);

// The Comments of a package of a known kind, empty when it has none; raises PlatformError.
std::string PackageComments(const ZipPackage& package, PackageKind kind);

}  // namespace vantrel::platform

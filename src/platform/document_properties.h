#pragma once

#include <filesystem>
#include <string>

namespace vantrel::platform {

// The summary properties of office documents, as the file properties of the desktop show them: Comments
// and Keywords. Documents are OLE2 compound files (.doc, .xls, .ppt), Office Open XML packages (.docx,
// .xlsx, .pptx) and OpenDocument packages (.odt, .ods, .odp), told apart by their content.
class DocumentProperties {
  public:
    virtual ~DocumentProperties() = default;

    // Sets Comments and Keywords (UTF-8) and saves the document. The file is replaced only by a complete
    // new one, so a failure leaves it as it was. Raises std::runtime_error (PlatformError, ServiceError)
    // naming the file when it is missing, read-only, locked by another program, not a document with
    // summary properties, or cannot be written.
    virtual void WriteSummary(const std::filesystem::path& file, const std::string& comments,
                              const std::string& keywords) = 0;

    // The document's Comments (UTF-8), empty when it has none. Raises like WriteSummary when the file
    // cannot be read or is not a document with summary properties.
    virtual std::string ReadComments(const std::filesystem::path& file) = 0;

  protected:
    DocumentProperties() = default;
    DocumentProperties(const DocumentProperties&) = default;
    DocumentProperties& operator=(const DocumentProperties&) = default;
};

// The real documents on disk.
class OfficeDocumentProperties final : public DocumentProperties {
  public:
    void WriteSummary(const std::filesystem::path& file, const std::string& comments,
                      const std::string& keywords) override;
    std::string ReadComments(const std::filesystem::path& file) override;
};

// The client's one document-properties component (an OfficeDocumentProperties), the default of the
// application context.
DocumentProperties& SystemDocumentProperties();

}  // namespace vantrel::platform

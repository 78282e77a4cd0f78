/*
 * Builds the office files the tests feed in: a compound document through libgsf, minimal Word and
 * OpenDocument text packages through ZipWriter, and, through an embedded python3 script, packages
 * written by Python's zipfile with part orders and line endings of their own; a second script
 * enlarges packages in place. Both scripts run through RunPython, which hands the script to
 * python3 -c via the shell and returns its standard output. RunsToTheEndInAChild runs work in a
 * forked child and reports whether it finished. Failures while building throw std::runtime_error.
 */
#include "support/office_documents.h"

#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "services/archive.h"

namespace vantrel::test {
namespace {

// Each libgsf step goes through Check, so a failed step stops the build with a message naming the
// part.
void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("cannot build the test document: ") + what);
    }
}

// Writes bytes as one stream child of parent (FALSE: a stream, not a storage), closes it before
// the parent is closed, and drops the reference.
void WriteStream(GsfOutfile* parent, const char* name, const std::string& bytes) {
    GsfOutput* stream = gsf_outfile_new_child(parent, name, FALSE);
    Check(stream != nullptr, name);
    // gsf_output_write returns a gboolean, zero on failure.
    Check(gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())) != 0, name);
    Check(gsf_output_close(stream) != 0, name);
    g_object_unref(stream);
}

// g_strdup gives the metadata a name of its own alongside the heap-allocated value, which the
// caller does not free afterwards.
void InsertValue(GsfDocMetaData* meta, const char* name, GValue* value) {
    gsf_doc_meta_data_insert(meta, g_strdup(name), value);
}

// Builds a SummaryInformation property set in memory holding the title and, when given, the code
// page, and returns its bytes.
std::string SummaryStream(std::optional<int> codePage, const std::string& title) {
    GsfDocMetaData* meta = gsf_doc_meta_data_new();
    auto* text = g_new0(GValue, 1);
    g_value_init(text, G_TYPE_STRING);
    g_value_set_string(text, title.c_str());
    InsertValue(meta, GSF_META_NAME_TITLE, text);
    if (codePage) {
        auto* page = g_new0(GValue, 1);
        g_value_init(page, G_TYPE_INT);
        g_value_set_int(page, *codePage);
        InsertValue(meta, GSF_META_NAME_CODEPAGE, page);
    }
    GsfOutput* memory = gsf_output_memory_new();
    Check(gsf_doc_meta_data_write_to_msole(meta, memory, FALSE) != 0, "summary");
    Check(gsf_output_close(memory) != 0, "summary");
    // The bytes belong to the memory output, so they are copied out before it is released.
    std::string bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
                      static_cast<std::size_t>(gsf_output_size(memory)));
    g_object_unref(memory);
    g_object_unref(meta);
    return bytes;
}

// Filler for the WordDocument stream: byte i is (7i + 3) mod 256, so i = 0 gives 3, i = 1 gives 10
// and i = 37 gives 262 mod 256 = 6; since 7 is odd the values repeat only every 256 bytes.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

}  // namespace

// Sixteen bytes set as the root storage's class id; the length is passed because the literal
// contains NUL bytes that would otherwise end it early.
const std::string CompoundRootClassId("\x06\x09\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// Writes a compound document with a WordDocument stream of the given size and an ObjectPool
// storage holding one embedded object; the summary stream, and with it the title, is written only
// when a code page is given.
void WriteCompoundDocument(const std::filesystem::path& file, std::optional<int> codePage,
                           const std::string& title, std::size_t wordDocumentBytes) {
    // gsf_init runs on every call, since libgsf needs it before any of its objects are made.
    gsf_init();
    // The folder is created first so the stdio output can open the file.
    std::filesystem::create_directories(file.parent_path());
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(file.c_str(), &error);
    Check(sink != nullptr, "file");
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    // The class id is set on the root before any child is written.
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root),
                                   reinterpret_cast<const guint8*>(CompoundRootClassId.data()));
    if (codePage) {
        // The stream name starts with byte 5, as the standard summary stream's name does.
        WriteStream(root, "\005SummaryInformation", SummaryStream(codePage, title));
    }
    WriteStream(root, "WordDocument", Pattern(wordDocumentBytes));
    // TRUE makes ObjectPool and _1 storages, so the \001Ole stream ends up at ObjectPool/_1 inside
    // the file.
    GsfOutput* pool = gsf_outfile_new_child(root, "ObjectPool", TRUE);
    GsfOutput* object = gsf_outfile_new_child(GSF_OUTFILE(pool), "_1", TRUE);
    // Eight bytes given by length, since the literal holds NULs.
    WriteStream(GSF_OUTFILE(object), "\001Ole", std::string("\x01\x00\x00\x02 ole", 8));
    // The children close innermost first; the root is closed only after them.
    Check(gsf_output_close(object) != 0 && gsf_output_close(pool) != 0, "storage");
    g_object_unref(object);
    g_object_unref(pool);
    Check(gsf_output_close(GSF_OUTPUT(root)) != 0, "root");
    g_object_unref(root);
    // sink is released last, after the root that writes through it.
    g_object_unref(sink);
}

// The [Content_Types].xml and _rels/.rels texts stay open while optional entries are appended and
// are closed only when added at the end.
void WriteWordPackage(const std::filesystem::path& file, bool withCoreProperties) {
    std::filesystem::create_directories(file.parent_path());
    ZipWriter zip(file, "");
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    std::string relationships =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>";
    // Core properties add an override, a second relationship and their own part, all three or
    // none.
    if (withCoreProperties) {
        types +=
            "<Override PartName=\"/docProps/core.xml\" "
            "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
        relationships +=
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
            "Target=\"docProps/core.xml\"/>";
        // With core properties, docProps/core.xml is the package's first entry, ahead of
        // [Content_Types].xml; its title is non-ASCII text and its description holds an escaped
        // ampersand.
        zip.AddBytes(
            "docProps/core.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "<dc:title>打字练习</dc:title><dc:description>old &amp; plain</dc:description>"
            "<cp:keywords>one</cp:keywords><cp:keywords>two</cp:keywords>"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>"
            "</cp:coreProperties>");
    }
    // Entry order from here: content types, relationships, then the main document.
    zip.AddBytes("[Content_Types].xml", types + "</Types>");
    zip.AddBytes("_rels/.rels", relationships + "</Relationships>");
    zip.AddBytes("word/document.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                 "<w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p></w:body></w:document>");
    // Close finishes the package; entries added after it would not be part of it.
    zip.Close();
}

// OpenDocument text: mimetype, then meta.xml when withMeta, then META-INF/manifest.xml listing
// content.xml (and meta.xml), then content.xml.
void WriteTextDocument(const std::filesystem::path& file, bool withMeta) {
    std::filesystem::create_directories(file.parent_path());
    ZipWriter zip(file, "");
    // mimetype is the first entry, where OpenDocument readers look for it.
    zip.AddBytes("mimetype", "application/vnd.oasis.opendocument.text");
    std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>";
    if (withMeta) {
        manifest += "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>";
        // meta.xml comes right after mimetype, before the manifest that lists it.
        zip.AddBytes(
            "meta.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"><office:meta>"
            "<meta:generator>Writer</meta:generator><dc:description>old</dc:description>"
            "<meta:keyword>one</meta:keyword><meta:keyword>two</meta:keyword>"
            "</office:meta></office:document-meta>");
    }
    // The manifest is closed here, after the optional entry was appended to it.
    zip.AddBytes("META-INF/manifest.xml", manifest + "</manifest:manifest>");
    zip.AddBytes("content.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                 "<office:body><office:text><text:p>正文</text:p></office:text></office:body>"
                 "</office:document-content>");
    zip.Close();
}

namespace {

// argv[1]: the folder. Prints the names of the files written, one a line.
const char* const ForeignPackageWriter = R"(
import os, sys, zipfile
folder = sys.argv[1]
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
CT = 'http://schemas.openxmlformats.org/package/2006/content-types'
REL = 'http://schemas.openxmlformats.org/package/2006/relationships'
CORE_REL = REL + '/metadata/core-properties'
CORE_CT = 'application/vnd.openxmlformats-package.core-properties+xml'
CP = 'http://schemas.openxmlformats.org/package/2006/metadata/core-properties'
DC = 'http://purl.org/dc/elements/1.1/'
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
def write(name, parts):
    with zipfile.ZipFile(os.path.join(folder, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for part, text in parts:
            z.writestr(zipfile.ZipInfo(part) if part != 'mimetype' else part, text,
                       zipfile.ZIP_STORED if part == 'mimetype' else zipfile.ZIP_DEFLATED)
    print(name)
def content(name):
    return 'Material of ' + name.split('.')[0]
def word(name, core=None, first=False, nl=''):
    main = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml'
    over = ('<Override PartName="/docProps/core.xml" ContentType="%s"/>' % CORE_CT) if core else ''
    rel = ('<Relationship Id="rId2" Type="%s" Target="docProps/core.xml"/>' % CORE_REL) if core else ''
    parts = [
        ('[Content_Types].xml', DECL + nl + '<Types xmlns="%s">%s<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>%s<Default Extension="xml" ContentType="application/xml"/>%s<Override PartName="/word/document.xml" ContentType="%s"/>%s%s</Types>' % (CT, nl, nl, nl, main, over, nl)),
        ('_rels/.rels', DECL + nl + '<Relationships xmlns="%s">%s<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>%s%s</Relationships>' % (REL, nl, rel, nl)),
        ('word/document.xml', DECL + nl + '<w:document xmlns:w="%s"><w:body><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:body></w:document>' % (W, content(name)))]
    if core:
        parts.insert(0 if first else len(parts), ('docProps/core.xml', DECL + nl + core))
    write(name, parts)
word('core-first.docx', '<cp:coreProperties xmlns:cp="%s" xmlns:dc="%s"><dc:title>Drill</dc:title><dc:creator>script</dc:creator><cp:keywords>old words</cp:keywords></cp:coreProperties>' % (CP, DC), first=True)
word('core-last.docx', '<cp:coreProperties xmlns:cp="%s" xmlns:dc="%s"><dc:title>Drill</dc:title><dc:creator>script</dc:creator><cp:keywords>old words</cp:keywords></cp:coreProperties>' % (CP, DC))
word('no-core.docx')
word('crlf-no-core.docx', nl='\r\n')
word('other-prefixes.docx', '<p:coreProperties xmlns:p="%s">\r\n  <t:title xmlns:t="%s">Drill</t:title>\r\n  <d:description xmlns:d="%s"/>\r\n</p:coreProperties>' % (CP, DC, DC), nl='\r\n')
word('empty-core.docx', '<coreProperties xmlns="%s"/>' % CP)

OFFICE = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
MANIFEST = 'urn:oasis:names:tc:opendocument:xmlns:manifest:1.0'
def odf(name, mime, body, meta=None):
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>\r\n<manifest:manifest xmlns:manifest="%s" manifest:version="1.2">\r\n <manifest:file-entry manifest:full-path="/" manifest:media-type="%s"/>\r\n <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>\r\n%s</manifest:manifest>' % (MANIFEST, mime, ' <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>\r\n' if meta else ''))
    parts = [('mimetype', mime), ('META-INF/manifest.xml', manifest),
             ('content.xml', '<?xml version="1.0" encoding="UTF-8"?>\r\n<office:document-content xmlns:office="%s" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2"><office:body>%s</office:body></office:document-content>' % (OFFICE, body))]
    if meta:
        parts.append(('meta.xml', '<?xml version="1.0" encoding="UTF-8"?>\r\n' + meta))
    write(name, parts)
TEXT = 'application/vnd.oasis.opendocument.text'
odf('meta-last.odt', TEXT, '<office:text><text:p>%s</text:p></office:text>' % content('meta-last.odt'), '<o:document-meta xmlns:o="%s" xmlns:m="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" o:version="1.2">\r\n<o:meta><m:generator>script</m:generator><m:keyword>old</m:keyword></o:meta></o:document-meta>' % OFFICE)
odf('no-meta.odt', TEXT, '<office:text><text:p>%s</text:p></office:text>' % content('no-meta.odt'))
odf('no-meta.ods', 'application/vnd.oasis.opendocument.spreadsheet', '<office:spreadsheet><table:table table:name="S"><table:table-row><table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>' % content('no-meta.ods'))

S = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
OREL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
write('no-core.xlsx', [
    ('[Content_Types].xml', DECL + '<Types xmlns="%s"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>' % CT),
    ('_rels/.rels', DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (REL, OREL)),
    ('xl/workbook.xml', DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (S, OREL)),
    ('xl/_rels/workbook.xml.rels', DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (REL, OREL)),
    ('xl/worksheets/sheet1.xml', DECL + '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>%s</t></is></c></row></sheetData></worksheet>' % (S, content('no-core.xlsx')))])
)";

// Enlarges each .docx and .odt in argv[1] in place: argv[2] copies of a long paragraph go at the
// start of the body, a picture of argv[3] random bytes (seed 5, so the same bytes every run)
// follows the main part as word/media/1.png or Pictures/1.png, with its content type or manifest
// entry added, and the rewritten zip then replaces the original. Other files are left alone;
// entries keep their order and compression.
const char* const PackageGrower = R"(
import os, sys, zipfile, random
folder, paragraphs, picture_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(5)
picture = random.randbytes(picture_bytes)
para = 'An examinee formats this paragraph, adds a table and saves the document again. ' * 6
for name in sorted(os.listdir(folder)):
    if not name.endswith(('.docx', '.odt')):
        continue
    path = os.path.join(folder, name)
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i)) for i in z.infolist()]
    with zipfile.ZipFile(path + '.big', 'w') as out:
        for info, data in parts:
            text = data.decode('utf-8') if info.filename.endswith('.xml') else None
            if info.filename == '[Content_Types].xml':
                data = text.replace('<Default Extension="xml"', '<Default Extension="png" ContentType="image/png"/><Default Extension="xml"').encode()
            elif info.filename == 'META-INF/manifest.xml':
                data = text.replace('</manifest:manifest>', ' <manifest:file-entry manifest:full-path="Pictures/1.png" manifest:media-type="image/png"/>\r\n</manifest:manifest>').encode()
            elif info.filename == 'word/document.xml':
                data = text.replace('<w:body>', '<w:body>' + ('<w:p><w:r><w:t>%s</w:t></w:r></w:p>' % para) * paragraphs).encode()
            elif info.filename == 'content.xml':
                data = text.replace('<office:text>', '<office:text>' + ('<text:p>%s</text:p>' % para) * paragraphs).encode()
            out.writestr(info, data, info.compress_type)
            if info.filename in ('word/document.xml', 'content.xml'):
                media = 'word/media/1.png' if info.filename == 'word/document.xml' else 'Pictures/1.png'
                out.writestr(media, picture, zipfile.ZIP_DEFLATED)
    os.replace(path + '.big', path)
)";

}  // namespace

// Runs the writer script and splits its output on newlines, one file name per printed line, in the
// order the files were written.
std::vector<std::string> WriteForeignPackages(const std::filesystem::path& folder) {
    // The folder goes to the shell inside single quotes and reaches the script as argv[1].
    const auto names = RunPython(ForeignPackageWriter, "'" + folder.string() + "'");
    if (!names) {
        throw std::runtime_error("python3 did not write the packages");
    }
    std::vector<std::string> list;
    std::string name;
    // Each print ends in a newline, so every name is pushed when its newline is reached.
    for (const char c : *names) {
        if (c == '\n') {
            list.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    return list;
}

// Throws when python3 cannot be started or exits with a non-zero status.
void GrowPackages(const std::filesystem::path& folder, std::size_t paragraphs, std::size_t pictureBytes) {
    // Folder, paragraph count and picture size become argv[1] to argv[3] of the script.
    if (!RunPython(PackageGrower, "'" + folder.string() + "' " + std::to_string(paragraphs) + " " +
                                      std::to_string(pictureBytes))) {
        throw std::runtime_error("python3 did not grow the packages");
    }
}

// Mirrors content() in the writer script: "Material of " and the name up to its first dot, so
// "no-core.xlsx" gives "Material of no-core"; a name without a dot is used whole, as Python's
// split gives it.
std::string ForeignContent(const std::string& name) {
    return "Material of " + name.substr(0, name.find('.'));
}

// True only when work returned in a forked child without throwing: the child exits 0, or 2 when
// work throws; a failed fork, a death by signal or any other status gives false. Whatever work
// changes stays in the child.
bool RunsToTheEndInAChild(const std::function<void()>& work) {
    // Flushes all stdio streams first so output buffered before the fork is not written a second
    // time by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            // _exit below leaves at once, running no atexit handlers and flushing none of the
            // child's stdio buffers.
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs script with python3 -c through the shell and returns its standard output, or nothing when
// the pipe cannot be opened or python3 does not exit with status 0.
std::optional<std::string> RunPython(const std::string& script, const std::string& arguments) {
    std::string quoted = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so the whole script stays one
    // shell word; a'b becomes 'a'\''b'.
    for (const char c : script) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    // arguments reach the shell as written, so callers quote them themselves.
    FILE* pipe = popen(("/usr/bin/python3 -c " + quoted + " " + arguments).c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    // Reads until end of file, that is until python3 closes its output.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    // pclose waits for python3 and returns its wait status; on failure the output read so far is
    // dropped.
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

}  // namespace vantrel::test

/*
 * Tests OfficeDocumentProperties, which writes the comments and keywords of a document's summary
 * and reads the comments back. It covers compound documents, Word and ODF packages, and packages
 * from other writers. Each case writes a fixture, copies it and marks the copy. An embedded Python
 * script run by RunPython then reads both files and prints JSON, and Json and Strings turn that
 * output into Qt values. Comparing against the unmarked original shows anything the writer changed
 * besides the summary. Further tests check that refused documents stay byte for byte as they were,
 * and that AlignPropertySet rejects malformed property set streams with PlatformError.
 */
#include "platform/document_properties.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/platform_error.h"
#include "platform/property_set_layout.h"
#include "services/archive.h"
#include "support/office_documents.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// The invisible form of "10" (9 bytes: its values do not end on a four-byte boundary by themselves).
const std::string Mark = "  \u3000 \u3000";

// When the reader failed, records the failure and parses "{}" instead. The following expectations
// then fail on empty values rather than the test stopping on an exception.
QJsonObject Json(const std::optional<std::string>& output) {
    EXPECT_TRUE(output.has_value()) << "the reader failed";
    return QJsonDocument::fromJson(QByteArray::fromStdString(output.value_or("{}"))).object();
}

std::string Text(const QJsonValue& value) {
    return value.toString().toStdString();
}

// Read by an independent reader: the summary texts (decoded by the stored code page), whether every value
// starts on a four-byte boundary, and every other stream and storage compared with the original.
const char* const CompoundReader = R"(
import json, olefile, struct, sys
def entries(ole):
    found = {'/': ole.root.clsid}
    for path in ole.listdir(streams=True, storages=True):
        name = '/'.join(path)
        if ole.get_type(path) == olefile.STGTY_STREAM:
            found[name] = ole.openstream(path).read().hex()
        else:
            found[name] = 'storage ' + ole.getclsid(path)
    return found
before, after = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
summary = '\x05SummaryInformation'
props = after.getproperties(summary)
codec = {65001: 'utf-8', 936: 'gbk'}.get(props[1] & 0xffff, 'cp%d' % (props[1] & 0xffff))
raw = after.openstream(summary).read()
section = struct.unpack_from('<I', raw, 44)[0]
count = struct.unpack_from('<I', raw, section + 4)[0]
offsets = [struct.unpack_from('<I', raw, section + 12 + 8 * i)[0] for i in range(count)]
old, new = entries(before), entries(after)
meta = after.get_metadata()
print(json.dumps({
    'comments': meta.comments.decode(codec), 'keywords': meta.keywords.decode(codec),
    'title': (meta.title or b'').decode(codec),
    'aligned': all(o % 4 == 0 for o in offsets) and struct.unpack_from('<I', raw, section)[0] % 4 == 0,
    'changed': sorted(k for k in set(old) | set(new) if k != summary and old.get(k) != new.get(k)),
}))
)";

struct CompoundCase {
    const char* label;
    // The code page and title go into the fixture; the script decodes the written texts with
    // whatever code page the marked file stores.
    std::optional<int> codePage;  // of the original summary; none: the document has no summary
    std::string title;            // of the original summary
};

// Mark contains U+3000, which code page 1252 cannot encode, so the Western case passes only if the
// written texts decode back through the stored code page. "aligned" checks that each property
// offset and the section start are multiples of four. "changed" lists every other stream, storage
// and CLSID that differs from the original.
TEST(DocumentProperties, CompoundDocumentGetsCommentsAndKeywordsAndKeepsEverythingElse) {
    const CompoundCase cases[] = {
        {"Chinese code page", 936, "试卷说明"}, {"Western code page", 1252, "Drill"}, {"no summary", {}, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        WriteCompoundDocument(dir / "original.doc", c.codePage, c.title);
        // The untouched original stays beside the copy as the reference the script compares
        // against.
        fs::copy_file(dir / "original.doc", dir / "paper.doc");
        platform::OfficeDocumentProperties properties;
        properties.WriteSummary(dir / "paper.doc", Mark, Mark + "k");

        const QJsonObject read = Json(
            RunPython(CompoundReader, (dir / "original.doc").string() + " " + (dir / "paper.doc").string()));
        EXPECT_EQ(Text(read["comments"]), Mark);
        EXPECT_EQ(Text(read["keywords"]), Mark + "k");
        EXPECT_EQ(Text(read["title"]), c.title);
        EXPECT_TRUE(read["aligned"].toBool());
        // On failure, prints the whole JSON so the changed entries can be seen.
        EXPECT_TRUE(read["changed"].toArray().isEmpty()) << QJsonDocument(read).toJson().toStdString();
        EXPECT_EQ(properties.ReadComments(dir / "paper.doc"), Mark);
        // Exactly two entries, the original and the marked copy, so any temporary file left by
        // WriteSummary fails the test.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "no temporary file is left";
    }
}

// Read by Python's zip and XML modules: the parts, the summary texts and how the package refers to them.
const char* const PackageReader = R"(
import json, sys, zipfile
import xml.etree.ElementTree as ET
ns = {'cp': 'http://schemas.openxmlformats.org/package/2006/metadata/core-properties',
      'dc': 'http://purl.org/dc/elements/1.1/', 'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
      'meta': 'urn:oasis:names:tc:opendocument:xmlns:meta:1.0',
      'ct': 'http://schemas.openxmlformats.org/package/2006/content-types',
      'r': 'http://schemas.openxmlformats.org/package/2006/relationships',
      'manifest': 'urn:oasis:names:tc:opendocument:xmlns:manifest:1.0'}
before, after = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
assert after.testzip() is None
names = after.namelist()
result = {'first': names[0], 'firstStored': after.infolist()[0].compress_type == zipfile.ZIP_STORED,
          'changed': sorted(n for n in before.namelist() if n not in names or before.read(n) != after.read(n))}
if '[Content_Types].xml' in names:
    rels = ET.fromstring(after.read('_rels/.rels'))
    core = [r.get('Target') for r in rels.findall('r:Relationship', ns) if r.get('Type').endswith('/core-properties')]
    ids = [r.get('Id') for r in rels.findall('r:Relationship', ns)]
    types = ET.fromstring(after.read('[Content_Types].xml'))
    part = ET.fromstring(after.read(core[0]))
    result.update({'links': len(core), 'uniqueIds': len(set(ids)) == len(ids),
        'typed': [o.get('ContentType') for o in types.findall('ct:Override', ns) if o.get('PartName') == '/' + core[0]],
        'description': [e.text or '' for e in part.findall('dc:description', ns)],
        'keywords': [e.text or '' for e in part.findall('cp:keywords', ns)],
        'title': [e.text for e in part.findall('dc:title', ns)]})
else:
    meta = ET.fromstring(after.read('meta.xml')).find('office:meta', ns)
    manifest = ET.fromstring(after.read('META-INF/manifest.xml'))
    result.update({'links': [e.get('{%s}full-path' % ns['manifest']) for e in manifest].count('meta.xml'),
        'description': [e.text or '' for e in meta.findall('dc:description', ns)],
        'keywords': [e.text or '' for e in meta.findall('meta:keyword', ns)],
        'title': [e.text for e in meta.findall('meta:generator', ns)]})
print(json.dumps(result))
)";

// A value that is not an array yields an empty list, so a missing key compares as empty.
QStringList Strings(const QJsonValue& value) {
    QStringList list;
    for (const auto& item : value.toArray()) {
        list << item.toString();
    }
    return list;
}

struct PackageCase {
    const char* name;
    bool hasSummaryPart;
    // Only parts of the original are listed, so parts the writer adds never appear here; the list
    // is sorted as Python sorts strings.
    QStringList changed;  // parts that have to change
    // The title in core.xml for Word and the generator in meta.xml for ODF; both are empty when
    // the part is created.
    QStringList kept;     // texts of the part that are not ours and stay
};

TEST(DocumentProperties, PackagesGetTheirSummaryPartWrittenOrCreated) {
    // With a summary part, only that part may change. Without one, the writer adds it and must
    // change the parts that point to it. For Word these are "[Content_Types].xml" and
    // "_rels/.rels", in that order because '[' sorts before '_'; for ODF it is the manifest.
    const PackageCase cases[] = {
        {"paper.docx", true, {"docProps/core.xml"}, {"打字练习"}},
        {"paper.docx", false, {"[Content_Types].xml", "_rels/.rels"}, {}},
        {"paper.odt", true, {"meta.xml"}, {"Writer"}},
        {"paper.odt", false, {"META-INF/manifest.xml"}, {}},
    };
    // Exactly one relationship or manifest entry must point at the summary part. For Word,
    // relationship Ids must stay unique and the part must have the core-properties content type.
    // For ODF, mimetype must stay the first entry and stay uncompressed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.hasSummaryPart ? " with" : " without") + " its summary part");
        TempDir dir;
        const bool word = fs::path(c.name).extension() == ".docx";
        if (word) {
            WriteWordPackage(dir / "original", c.hasSummaryPart);
        } else {
            WriteTextDocument(dir / "original", c.hasSummaryPart);
        }
        fs::copy_file(dir / "original", dir / c.name);
        platform::OfficeDocumentProperties properties;
        properties.WriteSummary(dir / c.name, Mark, Mark + "k");

        const QJsonObject read =
            Json(RunPython(PackageReader, (dir / "original").string() + " " + (dir / c.name).string()));
        EXPECT_EQ(Strings(read["description"]), QStringList{QString::fromStdString(Mark)});
        EXPECT_EQ(Strings(read["keywords"]), QStringList{QString::fromStdString(Mark + "k")});
        EXPECT_EQ(Strings(read["title"]), c.kept);
        EXPECT_EQ(Strings(read["changed"]), c.changed);
        EXPECT_EQ(read["links"].toInt(), 1);
        if (word) {
            EXPECT_TRUE(read["uniqueIds"].toBool());
            EXPECT_EQ(Strings(read["typed"]),
                      QStringList{"application/vnd.openxmlformats-package.core-properties+xml"});
        } else {
            EXPECT_EQ(Text(read["first"]), "mimetype");
            EXPECT_TRUE(read["firstStored"].toBool());
        }
        EXPECT_EQ(properties.ReadComments(dir / c.name), Mark);
    }
}

// Read by Python's zip and XML modules: whether every XML part kept its declaration, root start tag and
// end as they were and the parts their order, and the summary texts as a namespace-aware reader finds them.
const char* const ForeignPackageReader = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
DC, CP = '{http://purl.org/dc/elements/1.1/}', '{http://schemas.openxmlformats.org/package/2006/metadata/core-properties}'
META, MANIFEST = '{urn:oasis:names:tc:opendocument:xmlns:meta:1.0}', '{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}'
before, after = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
assert after.testzip() is None
def head(text):
    end = text.index(b'>', re.search(rb'<[^?!]', text).start())
    return text[:end].rstrip(b'/')
def kept(old, new):
    if not new.startswith(head(old)):
        return False
    return old.rstrip().endswith(b'/>') or new.endswith(old[old.rindex(b'</'):])
names = after.namelist()
result = {'order': names[:len(before.namelist())] == before.namelist(),
          'reshaped': [n for n in before.namelist() if not (kept if n.endswith(('.xml', '.rels')) else bytes.__eq__)(before.read(n), after.read(n))]}
if '[Content_Types].xml' in names:
    rels = ET.fromstring(after.read('_rels/.rels'))
    target = [r.get('Target') for r in rels if r.get('Type').endswith('/core-properties')]
    part = ET.fromstring(after.read(target[0]))
    types = ET.fromstring(after.read('[Content_Types].xml'))
    result.update({'links': len(target), 'typed': len([o for o in types if o.get('PartName') == '/' + target[0]]),
                   'keywords': [e.text for e in part.iter(CP + 'keywords')]})
else:
    part = ET.fromstring(after.read('meta.xml'))
    manifest = ET.fromstring(after.read('META-INF/manifest.xml'))
    result.update({'links': 1, 'typed': len([e for e in manifest if e.get(MANIFEST + 'full-path') == 'meta.xml']),
                   'keywords': [e.text for e in part.iter(META + 'keyword')]})
result['description'] = [e.text for e in part.iter(DC + 'description')]
print(json.dumps(result))
)";

// Packages from another writer: the summary part first, last or missing, roots in a default namespace,
// other prefixes, CRLF line breaks. Each is marked in a child process, so that a memory fault fails its
// case instead of the whole test.
TEST(DocumentProperties, PackagesOfOtherWritersKeepTheirShapeAndGetTheMark) {
    TempDir dir;
    fs::create_directories(dir / "original");
    const std::vector<std::string> names = WriteForeignPackages(dir / "original");
    ASSERT_GE(names.size(), 9u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::copy_file(dir / "original" / name, dir / name);
        // The child writes to the file on disk, so the parent's reader sees the result even though
        // the marking ran in another process.
        EXPECT_TRUE(RunsToTheEndInAChild([&] {
            platform::OfficeDocumentProperties().WriteSummary(dir / name, Mark, Mark + "k");
        })) << "marking failed or crashed";

        // For each XML or .rels part, the marked part must start with the original text up to the
        // end of the root start tag and keep the original closing tag; parts that are not XML must
        // be byte-equal. "order" requires the original parts to come first, in their original
        // order, so new parts can only be appended. The texts are found by namespace URI, so other
        // prefixes or a default namespace still match.
        const QJsonObject read = Json(RunPython(
            ForeignPackageReader, (dir / "original" / name).string() + " " + (dir / name).string()));
        EXPECT_TRUE(read["order"].toBool()) << "the parts keep their order";
        EXPECT_EQ(Strings(read["reshaped"]).join(", ").toStdString(), "")
            << "a part lost its declaration, root or prefixes, or a part that is not XML changed";
        EXPECT_EQ(Strings(read["description"]), QStringList{QString::fromStdString(Mark)});
        EXPECT_EQ(Strings(read["keywords"]), QStringList{QString::fromStdString(Mark + "k")});
        EXPECT_EQ(read["links"].toInt(), 1);
        // One content type override (Word) or manifest entry (ODF) must name the summary part.
        EXPECT_EQ(read["typed"].toInt(), 1);
        EXPECT_EQ(platform::OfficeDocumentProperties().ReadComments(dir / name), Mark);
    }
}

// Another process holding a write lock on a part of the file, as office suites do on open documents.
class RecordLockHolder {
  public:
    // A process does not conflict with its own fcntl record locks, so the lock must be held by a
    // forked child to be seen by this process. The release pipe is created before the fork so that
    // both processes hold it.
    explicit RecordLockHolder(const fs::path& file) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
            throw std::runtime_error("no pipe");
        }
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            // Zero-initialised, so the write lock covers the first byte of the file (l_start 0,
            // l_len 1).
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_len = 1;
            // Reports 'n' when the file cannot be opened or the lock is taken elsewhere; the
            // parent then throws.
            const char state = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            char done = 0;
            // The child blocks here, holding the lock, until the destructor writes a byte or every
            // write end closes.
            if (::write(ready[1], &state, 1) == 1 && ::read(release_[0], &done, 1) >= 0) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        char state = 0;
        // Also covers a failed fork (child_ < 0) and a child that died before reporting.
        if (child_ < 0 || ::read(ready[0], &state, 1) != 1 || state != 'y') {
            throw std::runtime_error("the lock could not be taken");
        }
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Releases the child and waits for it to exit, so the lock is gone before the test's directory
    // is removed.
    ~RecordLockHolder() {
        const char done = 'x';
        if (::write(release_[1], &done, 1) == 1) {
            ::waitpid(child_, nullptr, 0);
        }
        ::close(release_[0]);
        ::close(release_[1]);
    }
    RecordLockHolder(const RecordLockHolder&) = delete;
    RecordLockHolder& operator=(const RecordLockHolder&) = delete;

  private:
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
};

// A document that must or cannot keep its properties is left byte for byte as it was, and the error
// names it; nothing is left beside it.
TEST(DocumentProperties, DocumentsThatCannotBeChangedAreLeftAsTheyWere) {
    // The refusals cover: a read-only file; a file flock'ed by this test; a file with another
    // process's record lock; an ODF document with an office lock file beside it; plain text; a
    // truncated package; a truncated compound file; and a zip that is not an office document.
    TempDir dir;
    struct Refusal {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Refusal refusals[] = {
        {"readonly.docx",
         [](const fs::path& f) {
             WriteWordPackage(f, true);
             fs::permissions(f, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         }},
        {"open.doc", [](const fs::path& f) { WriteCompoundDocument(f, 936); }},
        {"record-locked.docx", [](const fs::path& f) { WriteWordPackage(f, true); }},
        {"open-in-office.odt",
         [](const fs::path& f) {
             WriteTextDocument(f, true);
             // The lock file is named ".~lock.<name>#" in the same folder; it is part of the
             // before and after snapshots.
             WriteFile(f.parent_path() / (".~lock." + f.filename().string() + "#"), "user");
         }},
        {"notes.txt", [](const fs::path& f) { WriteFile(f, "plain text\r\n"); }},
        {"broken.docx", [](const fs::path& f) { WriteFile(f, std::string("PK\x03\x04", 4) + "cut short"); }},
        {"broken.doc",
         [](const fs::path& f) { WriteFile(f, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "cut"); }},
        {"archive.zip", [](const fs::path& f) {
             ZipWriter zip(f, "");
             zip.AddBytes("a.txt", "a");
             zip.Close();
         }}};
    for (const auto& refusal : refusals) {
        refusal.make(dir / refusal.name);
    }
    // flock locks conflict between separate open descriptions, even within one process. This
    // descriptor stays locked until the end of the test.
    const int held = ::open((dir / "open.doc").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    RecordLockHolder recordLock(dir / "record-locked.docx");
    // Taken after all locks are in place, so the comparison covers only what WriteSummary does.
    const Tree before = ListTree(dir.path());

    platform::OfficeDocumentProperties properties;
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Reaching ADD_FAILURE means WriteSummary returned normally. Exceptions not derived from
        // std::runtime_error are not caught and fail the test too.
        try {
            properties.WriteSummary(dir / refusal.name, Mark, Mark);
            ADD_FAILURE() << "the properties were written";
        } catch (const std::runtime_error& e) {
            // The message must contain the file's name.
            EXPECT_NE(std::string(e.what()).find(refusal.name), std::string::npos) << e.what();
        }
    }
    const Tree after = ListTree(dir.path());
    for (const auto& [name, content] : before) {
        // Every original file must still exist with the same contents. The size check then rules
        // out files that were added.
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == content) << name << " changed";
    }
    EXPECT_EQ(after.size(), before.size()) << "no file is added beside the documents";
    ::close(held);
}

TEST(DocumentProperties, MalformedPropertySetsAreRefused) {
    const std::string header(28, '\0');
    // The cases are: an empty stream; 28 zero bytes; and the first 24 of those bytes followed by a
    // four-byte little-endian 1, 16 'f' bytes and a four-byte 255, for 48 bytes in all.
    const std::string cases[] = {
        "",
        header,
        header.substr(0, 24) + std::string("\x01\x00\x00\x00", 4) + std::string(16, 'f') +
            std::string("\xFF\x00\x00\x00", 4),
    };
    for (const auto& stream : cases) {
        // Each must throw PlatformError; the stream size (0, 28 or 48) in the failure message
        // tells which case failed.
        EXPECT_THROW(platform::AlignPropertySet(stream), platform::PlatformError) << stream.size();
    }
}

}  // namespace
}  // namespace vantrel::test

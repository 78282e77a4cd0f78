/*
 * Turns a checked paper source into the files an exam drive needs. BuildExamDrive writes the
 * enciphered configuration text from ExamConfigurationText and three databases into a scratch
 * folder beneath the drive's paper store. Each database is filled by one Fill function through
 * CreateDatabase. The configuration, the control database and the paper database are then zipped
 * into the password-protected package. The package and the enrolment database are renamed into the
 * store, and path.ini is edited last. Material archives are packed by PackMembers in the same
 * scratch folder, whose destructor deletes whatever is left when the build ends or throws.
 */
#include "prepare/exam_drive_builder.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <system_error>

#include "db/connection.h"
#include "db/exam_schema.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/ini_file.h"
#include "services/service_error.h"
#include "services/text_cipher.h"

namespace vantrel::prepare {

namespace fs = std::filesystem;
using db::Blob;
using db::Connection;
using db::Null;
using db::Params;
using db::Value;

namespace {

// Counts the questions whose kind equals any code in kinds. ExamConfigurationText passes distinct
// codes, so each question counts at most once. Example: kinds {"05","06"} over questions of kinds
// 05, 06, 06 and 02 gives 3.
int CountKind(const PaperSource& source, std::initializer_list<const char*> kinds) {
    int count = 0;
    for (const Question& q : source.questions) {
        for (const char* kind : kinds) {
            if (q.kind == kind) {
                ++count;
            }
        }
    }
    return count;
}

// Enciphers text with the shared text cipher key only when the exam's encrypt setting is 1; any
// other value stores the text as it is. Paper passwords, question texts and joined options all go
// through here.
std::string Stored(const PaperSource& source, const std::string& text) {
    return source.exam.encrypt == 1 ? AesEncryptText(text, TextCipherKey, 0) : text;
}

// Joins options with "|" and no trailing separator: {"A","B","C"} becomes "A|B|C", and an empty
// list gives an empty string. CheckQuestions refuses options containing "|", so the stored text
// splits back into the same options.
std::string JoinOptions(const std::vector<std::string>& options) {
    std::string joined;
    for (size_t i = 0; i < options.size(); ++i) {
        joined += (i == 0 ? "" : "|") + options[i];
    }
    return joined;
}

// A material archive is a plain zip (no password): the client unpacks it into the examinee folder, so it
// must pass the client's own checks of an archive's entries.
std::string PackMembers(const PaperSource& source, const Material& material, const fs::path& scratch) {
    // The file name carries the material id, which CheckMaterials keeps unique, so two materials
    // never share a scratch archive.
    fs::path archive = scratch / ("material-" + std::to_string(material.id) + ".zip");
    {
        // The inner scope ends the writer's life before the archive is checked and read back.
        ZipWriter writer(archive, "");
        for (const ArchiveMember& member : material.members) {
            writer.AddBytes(member.name, member.bytes);
        }
        writer.Close();
    }
    // Checks the finished zip with the same entry rules the client applies. A member name the
    // client would refuse therefore fails the preparation here, with the source file and material
    // line when the source came from a file.
    try {
        CheckPlainArchive(archive);
    } catch (const ServiceError& e) {
        const std::string where = source.origin.empty()
                                      ? std::string()
                                      : source.origin + ":" + std::to_string(material.line) + ": ";
        throw PrepareError(where + "material " + std::to_string(material.id) +
                           ": the client would refuse its archive: " + e.what());
    }
    // The archive bytes become the material's stored content. The scratch copy is removed at once
    // on success, and by the ScratchFolder destructor when the check throws.
    std::string bytes = ReadWholeFile(archive);
    fs::remove(archive);
    return bytes;
}

// Fills the paper bank in one transaction in this order: paper rows with their question lists,
// question rows, material rows, and then the draw tables when there is a draw plan. A throw
// between BeginTransaction and Commit leaves the commit unreached.
void FillControlDb(const PaperSource& source, Connection& db, const fs::path& scratch) {
    db.ExecuteScript(db::ControlDbSchema());
    db.BeginTransaction();
    for (const Paper& paper : source.papers) {
        // filelist comes from PaperFileList: either the paper's own list, or its materials' lists
        // in id order.
        db.Execute("insert into TpaperpwdNo (paperpwd, Exam_no, paperccname, filelist) values (?, ?, ?, ?)",
                   Params{Stored(source, paper.password), std::int64_t{paper.number}, paper.slot,
                          PaperFileList(source, paper)});
        for (int q : paper.questions) {
            db.Execute("insert into TpaperqesNo (Exam_no, Q_no) values (?, ?)",
                       Params{std::int64_t{paper.number}, std::int64_t{q}});
        }
    }
    for (const Question& q : source.questions) {
        // A question without a picture stores a null image and haveimage "0"; one with a picture
        // stores the BMP bytes and "1".
        Value picture = q.picture.empty() ? Value{Null{}} : Value{Blob{q.picture}};
        db.Execute(
            "insert into Texampapers (Q_no, Fitype, Sbtype_no, Q_txt, Sel_list, Fino, haveimage, qimage, "
            "FimoduleNo, FipointID, Lisnew) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            Params{std::int64_t{q.number}, std::int64_t{q.group}, q.kind, Stored(source, q.text),
                   Stored(source, JoinOptions(q.options)), std::int64_t{q.blanks},
                   std::string(q.picture.empty() ? "0" : "1"), picture, std::int64_t{q.module}, q.point,
                   std::int64_t{q.isNew ? 1 : 0}});
    }
    for (const Material& m : source.materials) {
        // A material with members is packed into a zip and marked with ftype "1"; a plain file
        // keeps its bytes and ftype "0".
        bool archive = !m.members.empty();
        std::string content = archive ? PackMembers(source, m, scratch) : m.bytes;
        db.Execute(
            "insert into Texamfiles (fiid, fname, ftype, fcontent, Exam_no, Q_no, filelist, Mfiles) "
            "values (?, ?, ?, ?, ?, ?, ?, ?)",
            Params{std::int64_t{m.id}, m.name, std::string(archive ? "1" : "0"), Blob{std::move(content)},
                   std::int64_t{m.paper}, std::int64_t{m.question}, MaterialFileList(m), m.markList});
    }
    // The draw tables stay empty unless the source has a draw block; CheckExam has already refused
    // methods 1 and 2 without one.
    if (source.draw.present) {
        for (int module : source.draw.slotModules) {
            db.Execute("insert into TCL1 (FimoduleNo) values (?)", Params{std::int64_t{module}});
        }
        for (const auto& [module, point] : source.draw.points) {
            db.Execute("insert into TCL2 (FimoduleNo, FipointID) values (?, ?)",
                       Params{std::int64_t{module}, point});
        }
        db.Execute("insert into TCL3 (Lisnewfirst, bdNeedNo, xdNeedNo) values (?, ?, ?)",
                   Params{std::int64_t{source.draw.preferNew ? 1 : 0}, std::int64_t{source.draw.required},
                          std::int64_t{source.draw.optional}});
    }
    db.Commit();
}

// The answer database template: empty answers and ledger, one session row not yet used.
void FillPaperDb(const PaperSource& source, Connection& db) {
    // Writes one row. Example: typingMinutes 10 is stored as dzusetime 600, so this database holds
    // the typing time in seconds.
    db.ExecuteScript(db::PaperDbSchema());
    db.Execute("insert into Texamconf (abcentflag, examroom, dzusetime) values (?, ?, ?)",
               Params{std::string("0"), source.exam.room, std::int64_t{source.exam.typingMinutes * 60}});
}

void FillInfoDb(const PaperSource& source, Connection& db) {
    db.ExecuteScript(db::InfoDbSchema());
    db.BeginTransaction();
    // Ticket numbers reach here unique and accepted by ExamineeFault, because CheckPaperSource ran
    // first.
    for (const Examinee& e : source.examinees) {
        db.Execute("insert into Texaminees (zkz, name) values (?, ?)", Params{e.ticket, e.name});
    }
    db.Commit();
}

// Creates the database file under the given key, lets fill write the contents, and closes it
// before the caller packs or moves the file.
void CreateDatabase(const fs::path& file, const std::string& password,
                    const std::function<void(Connection&)>& fill) {
    auto connection = Connection::Create(file, password);
    fill(*connection);
    connection->Close();
}

// Owns a uniquely named folder made by mkdtemp, which replaces the XXXXXX in place. The folder and
// everything in it are deleted when the object is destroyed, whether the build succeeded or threw.
class ScratchFolder {
  public:
    explicit ScratchFolder(const fs::path& parent) {
        // The folder is created inside the paper store so that the final renames move files within
        // one filesystem.
        std::string pattern = (parent / ".prepare-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw PrepareError("cannot create a scratch folder in " + parent.string());
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        // Removal errors are ignored because a destructor must not throw, least of all while an
        // exception is unwinding.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copying is forbidden because two copies would each delete the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

}  // namespace

// Builds the configuration as INI text under the single section examenv. The question counts come
// from question kinds: single counts kind 02, pd counts 03, tk counts 04, multi counts 01, wd
// counts both 05 and 06, and dazi counts 10. Kind 20 goes into no count. Booleans are written as 0
// or 1.
std::string ExamConfigurationText(const PaperSource& source) {
    const ExamSettings& exam = source.exam;
    IniFile ini;
    const char* section = "examenv";
    ini.WriteString(section, "x", exam.extra);
    ini.WriteString(section, "y", exam.invigilatorPassword);
    ini.WriteString(section, "z", exam.databasePassword);
    ini.WriteString(section, "paperversion", exam.paperVersion);
    ini.WriteString(section, "papertype", exam.paperType);
    ini.WriteString(section, "Hd_mthd", exam.method);
    ini.WriteString(section, "dirlist", exam.dirList);
    ini.WriteString(section, "applist", exam.appList);
    ini.WriteString(section, "Exam_name", exam.name);
    ini.WriteString(section, "examtime", std::to_string(exam.examMinutes));
    ini.WriteString(section, "dztime", std::to_string(exam.typingMinutes));
    ini.WriteInteger(section, "bida", exam.requiredCount);
    ini.WriteInteger(section, "xuanda", exam.optionalCount);
    ini.WriteInteger(section, "mustxuanda", exam.optionalMustCount);
    ini.WriteInteger(section, "single", CountKind(source, {"02"}));
    ini.WriteInteger(section, "pd", CountKind(source, {"03"}));
    ini.WriteInteger(section, "tk", CountKind(source, {"04"}));
    ini.WriteInteger(section, "multi", CountKind(source, {"01"}));
    ini.WriteInteger(section, "wd", CountKind(source, {"05", "06"}));
    ini.WriteInteger(section, "dazi", CountKind(source, {"10"}));
    ini.WriteInteger(section, "encrypt", exam.encrypt);
    ini.WriteInteger(section, "shutnet", exam.shutNet);
    ini.WriteInteger(section, "shutUdisk", exam.shutUsb);
    ini.WriteInteger(section, "ExamDirMustExist", exam.examDirMustExist ? 1 : 0);
    return ini.ToText();
}

PreparedDrive BuildExamDrive(const PaperSource& source, const DriveOptions& options) {
    // The source is checked here as well, because a source built in code never passes through the
    // parser.
    CheckPaperSource(source);
    fs::path store = options.drive / db::PaperStoreFolderName;
    std::error_code error;
    // Missing parent folders are created, and a failure is reported with the store path.
    fs::create_directories(store, error);
    if (error) {
        throw PrepareError("cannot create " + store.string() + ": " + error.message());
    }
    ScratchFolder scratch(store);
    const fs::path& work = scratch.path();

    // The configuration is enciphered with the word-key cipher before it is written, so the
    // package holds only the enciphered form.
    WriteFileReplacing(work / db::ConfigFileName,
                       WordKeyEncryptText(ExamConfigurationText(source), ConfigStartKey()));
    // The paper bank and the answer database share the exam's database password. The enrolment
    // database uses the fixed password and stays outside the package.
    const std::string& key = source.exam.databasePassword;
    CreateDatabase(work / db::ControlDbName, key, [&](Connection& db) { FillControlDb(source, db, work); });
    CreateDatabase(work / db::PaperDbName, key, [&](Connection& db) { FillPaperDb(source, db); });
    CreateDatabase(work / db::InfoDbName, db::FixedDbPassword,
                   [&](Connection& db) { FillInfoDb(source, db); });

    fs::path package = work / db::PaperPackageName;
    {
        // The package holds the configuration file, the paper bank and the answer database
        // template under their plain names, in an archive protected by ArchivePassword.
        ZipWriter writer(package, ArchivePassword);
        for (const char* name : {db::ConfigFileName, db::ControlDbName, db::PaperDbName}) {
            writer.AddFile(work / name, name);
        }
        writer.Close();
    }

    // Nothing reaches the store until here. The package is moved first and the enrolment database
    // second, each replacing any file of the same name.
    PreparedDrive prepared{store / db::PaperPackageName, store / db::InfoDbName, std::nullopt};
    fs::rename(package, prepared.paperPackage);
    fs::rename(work / db::InfoDbName, prepared.infoDb);

    // path.ini keeps its existing flopy and softdisk values, which are written back with the
    // defaults "0" and "A:" when missing, and gets the drive letter from options. This step runs
    // only after both files are in the store.
    if (options.pathIni) {
        IniFile ini = IniFile::Load(*options.pathIni);
        ini.WriteString("可写磁盘盘符", "flopy", ini.ReadString("可写磁盘盘符", "flopy", "0"));
        ini.WriteString("可写磁盘盘符", "磁盘盘符", options.driveLetter);
        ini.WriteString("可写磁盘盘符", "softdisk", ini.ReadString("可写磁盘盘符", "softdisk", "A:"));
        ini.Save(*options.pathIni);
        prepared.pathIni = options.pathIni;
    }
    return prepared;
}

}  // namespace vantrel::prepare

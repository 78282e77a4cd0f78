/*
 * Reads the drive settings from the path ini file in the program folder into the session. It then
 * derives the session's folders from the exam drive. BuildFolderLayout needs the ExamDrive that
 * ReadDriveSettings fills.
 */
#include "app/drive_settings.h"

#include "platform/drives.h"
#include "services/ini_file.h"
#include "services/string_utils.h"

namespace vantrel::app {

void ReadDriveSettings(ExamSession& session, const std::filesystem::path& programDir,
                       const platform::Drives& drives) {
    IniFile ini = IniFile::Load(programDir / PathIniName);
    session.FloppyFlag = UpperCase(ini.ReadString(PathIniSection, "flopy", "0"));
    session.ExamDriveLetter = UpperCase(ini.ReadString(PathIniSection, "磁盘盘符", "C:"));
    session.FloppyDrive = UpperCase(ini.ReadString(PathIniSection, "softdisk", "A:"));
    // A configured letter that is not a fixed drive falls back to C:, and C: is not checked in
    // turn.
    if (drives.TypeOf(session.ExamDriveLetter) != platform::DriveType::Fixed) {
        session.ExamDriveLetter = "C:";
    }
    auto folder = drives.FolderOf(session.ExamDriveLetter);
    // ExamDrive stays empty when no folder is known for the letter; the derived folders then start
    // with "/".
    session.ExamDrive = folder ? folder->string() : std::string();
}

void BuildFolderLayout(ExamSession& session, const std::filesystem::path& programDir) {
    session.StudentDir = session.ExamDrive + "/" + db::StudentFolderName;
    session.ExamInfDir = session.ExamDrive + "/" + ExamInfName;
    session.PaperStoreDir = session.ExamDrive + "/" + db::PaperStoreFolderName;
    session.WorkDir = (programDir / "source").string();
}

}  // namespace vantrel::app

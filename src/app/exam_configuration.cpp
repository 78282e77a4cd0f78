/*
 * Loads the deciphered exam configuration file and copies the keys of section "examenv" into the
 * session. Keys that are missing take the defaults passed here, so reading a file without a key
 * still gives the session a defined value.
 */
#include "app/exam_configuration.h"

#include "services/ini_file.h"

namespace vantrel::app {

void ReadExamConfiguration(ExamSession& session, const std::filesystem::path& plainFile) {
    IniFile ini = IniFile::Load(plainFile);
    const char* s = ConfigSection;
    session.EnvY = ini.ReadString(s, "y", "");
    session.EnvZ = ini.ReadString(s, "z", "");
    session.PaperVersion = ini.ReadString(s, "paperversion", "");
    session.PaperType = ini.ReadString(s, "papertype", "0");
    session.HdMethod = ini.ReadString(s, "Hd_mthd", "0");
    // Nothing here fills the paper file list, so it starts empty after every read and no list from
    // an earlier read carries over.
    session.PaperFileList.clear();
    session.DirList = ini.ReadString(s, "dirlist", "");
    session.AppList = ini.ReadString(s, "applist", "");
    session.ExamName = ini.ReadString(s, "Exam_name", "");
    session.ExamTime = ini.ReadString(s, "examtime", "0");
    session.TypingTime = ini.ReadString(s, "dztime", "0");
    session.RequiredCount = ini.ReadInteger(s, "bida", 0);
    session.OptionalCount = ini.ReadInteger(s, "xuanda", 0);
    session.OptionalMustCount = ini.ReadInteger(s, "mustxuanda", 0);
    session.EncryptFlag = ini.ReadInteger(s, "encrypt", 0);
    // Unlike the other flags, this one defaults to 1 when the key is missing.
    session.ShutNetFlag = ini.ReadInteger(s, "shutnet", 1);
    session.ShutUsbFlag = ini.ReadInteger(s, "shutUdisk", 0);
    // A missing key counts as true.
    session.ExamDirMustExist = ini.ReadBool(s, "ExamDirMustExist", true);
}

}  // namespace vantrel::app

#pragma once

namespace vantrel::db {

// The names of the exam's folders and files on the exam drive and in the paper package, shared by the
// client and the room preparation tool so that both always agree.
inline constexpr const char* PaperStoreFolderName = "vtqsource";   // paper store, below the exam drive
inline constexpr const char* ExamInfName = "kexam_inf";            // answer database folder, below the drive
inline constexpr const char* StudentFolderName = "考生文件夹";     // the examinee folder, below the drive
inline constexpr const char* PaperPackageName = "vtrlqpaper.ZIP";  // in the paper store
inline constexpr const char* InfoDbName = "VTEXAMINFODB.MDB";      // the enrolment list, in the paper store
inline constexpr const char* ConfigFileName = "vtexamconf.ini";    // in the package, enciphered
inline constexpr const char* ControlDbName = "VTEXAMCTRLDB";       // the paper bank, in the package
inline constexpr const char* PaperDbName = "vtexampaperdb";        // the answer database template
inline constexpr const char* AuditTrailName = "vtexamaudit.log";   // the exam's audit trail, beside it
// The fixed password of the enrolment list and of answer database copies that are checked.
inline constexpr const char* FixedDbPassword = "ktrvbmwq";

}  // namespace vantrel::db

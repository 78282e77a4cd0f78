#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/exam_files.h"

namespace vantrel::prepare {

// A preparation failure; the text names the file, the line and what is wrong where there is one.
class PrepareError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The largest file a paper source may name (pictures, material files, the enrolment list, the source itself).
inline constexpr std::uintmax_t MaxSourceFileBytes = std::uintmax_t{256} * 1024 * 1024;
// The longest exam and typing time, in minutes: a day.
inline constexpr int MaxExamMinutes = 24 * 60;

// Everything a room preparation needs to write an exam drive, read from a paper source file or built in
// code (the demo paper, the tests' fixtures).
struct ExamSettings {
    std::string name;                 // shown in the answer window caption and the answer package
    std::string invigilatorPassword;  // the console password; must not be empty
    std::string databasePassword = db::FixedDbPassword;  // key of the paper bank and the answer database
    std::string paperVersion = "6";
    std::string paperType = "0";  // "1": document property marks
    std::string method = "0";     // "0" stored papers, "1"/"2" drawn at random
    std::string dirList = "考生文件夹|kexam_inf|";
    std::string appList;
    std::string extra;  // the unused key "x"
    int examMinutes = 90;
    int typingMinutes = 10;
    int examMinutesLine = 0;  // lines in the paper source, 0 when built in code
    int typingMinutesLine = 0;
    int requiredCount = 0;
    int optionalCount = 0;
    int optionalMustCount = 0;
    int encrypt = 0;  // 1: passwords and question texts enciphered
    int shutNet = 1;
    int shutUsb = 0;
    bool examDirMustExist = true;
    std::string room;  // prepared exam room name of the answer database
};

struct Question {
    int line = 0;  // line in the paper source, 0 when built in code
    int number = 0;
    int group = 0;     // 0 required, 1 optional, 2 operation
    std::string kind;  // "01".."06", "10", "20"
    std::string text;
    std::vector<std::string> options;  // joined with "|" when stored
    int blanks = 0;
    std::string picture;  // BMP bytes, empty for none
    int module = 0;
    std::string point;
    bool isNew = false;
};

struct Paper {
    int line = 0;  // line in the paper source, 0 when built in code
    int number = 0;
    std::string password;
    std::string slot;  // name of the exam slot
    std::vector<int> questions;
    std::optional<std::string> fileList;  // computed from the paper's materials when absent
};

struct ArchiveMember {
    std::string name;  // entry name inside the archive
    std::string bytes;
};

struct Material {
    int line = 0;  // line in the paper source, 0 when built in code
    int id = 0;
    int paper = 0;
    int question = 0;
    std::string name;                     // file name relative to the examinee folder
    std::string bytes;                    // a plain file's content
    std::vector<ArchiveMember> members;   // non-empty: the row is a zip archive of these files
    std::optional<std::string> fileList;  // names placed by the row; computed when absent
    std::string markList;                 // names that carry image marks
};

struct DrawPlan {
    bool present = false;
    bool preferNew = false;
    int required = 0;
    int optional = 0;
    std::vector<int> slotModules;                     // module of each draw slot, in order
    std::vector<std::pair<int, std::string>> points;  // knowledge points of modules
};

struct Examinee {
    int line = 0;  // line in the paper source, 0 when built in code
    std::string ticket;
    std::string name;
};

struct PaperSource {
    std::string origin;  // the paper source file, for messages; empty when built in code
    ExamSettings exam;
    std::vector<Question> questions;
    std::vector<Paper> papers;
    std::vector<Material> materials;
    DrawPlan draw;
    std::vector<Examinee> examinees;
};

// A question of the given number, group, kind and text (with options for choice questions), drawn from
// module 1 unless told otherwise.
Question MakeQuestion(int number, int group, const std::string& kind, const std::string& text,
                      std::vector<std::string> options = {}, int module = 1, const std::string& point = {});

// Raises PrepareError with what, after the source file and line where the source came from a file.
[[noreturn]] void FailAt(const PaperSource& source, int line, const std::string& what);

// Refuses a source the client could not run: missing passwords, unknown question kinds or groups,
// references to questions or papers that do not exist, duplicate numbers, pictures that are not bitmaps.
// The message names the source file and line where the source came from a file.
void CheckPaperSource(const PaperSource& source);

// Why the client's login could not take this examinee (the ticket number or the name), or empty.
std::string ExamineeFault(const Examinee& examinee);

// Names placed by a material row: its own name, or every member of an archive.
std::string MaterialFileList(const Material& material);
// The paper's material names: the given list, or the lists of its materials in id order.
std::string PaperFileList(const PaperSource& source, const Paper& paper);

}  // namespace vantrel::prepare

#include <filesystem>
#include <system_error>

#include "db/query.h"
#include "marks/file_time_ledger.h"
#include "marks/material_file.h"
#include "services/file_services.h"
#include "services/service_error.h"
#include "services/string_utils.h"
#include "submit/checkresult.h"

namespace vantrel::submit {
namespace {

namespace fs = std::filesystem;

constexpr const char* ProblemIndent = "            ";

bool FolderExists(const std::string& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

bool FileExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored) && !fs::is_directory(path, ignored);
}

// A material file still carrying the write time recorded when it was handed out was never saved. A file
// without a ledger row cannot be judged unsaved; like a row without a recorded time it counts as saved.
bool NeverSaved(db::Query& ledger, const std::string& name, const fs::path& path) {
    if (!ledger.Locate("fname", db::Value{name})) {
        return false;
    }
    return marks::WriteTimeUnchanged(ledger.FieldByName("initime").AsVariant(), FileWriteTime(path));
}

}  // namespace

std::string checkresult(app::AppContext& context, const std::string& paperFileList,
                        const std::string& dirList) {
    const app::ExamSession& s = context.session;
    db::Query ledger(context.sessionDb.adocon());
    ledger.Open("select * from Tfiletime");

    std::string report = "证号为“ " + s.ExamineeId + " ”的考生考试结果检测报告：\r\n\r\n";
    report += "    理论题：\r\n";
    if (s.RemainingCount < 1) {
        report += "            理论题 OK ！\r\n";
    } else {
        report += "            已答  " + std::to_string(s.AnsweredCount) + " 题 ；未答 " +
                  std::to_string(s.RemainingCount) + " 题。\r\n";
    }
    report += "    操作题：\r\n";

    std::string problems = "        *** 以下是尚未保存的文件：\r\n";
    bool complete = true;
    const auto addProblem = [&](const std::string& path) {
        complete = false;
        problems += ProblemIndent + path + "\r\n";
    };
    for (const std::string& name : SplitTerminatedList(dirList)) {
        const std::string path = s.ExamDrive + "/" + name;
        if (!FolderExists(path)) {
            addProblem(path);
        }
    }
    for (const std::string& name : SplitTerminatedList(paperFileList)) {
        // The file as assembly wrote it and the ledger recorded it ("\" a separator, case ignored).
        fs::path path;
        try {
            path = marks::MaterialFilePath(s.StudentDir, name);
        } catch (const ServiceError&) {
            addProblem(s.StudentDir + "/" + name);
            continue;
        }
        if (!FileExists(path) || NeverSaved(ledger, name, path)) {
            addProblem(path.string());
        }
    }
    report += complete ? std::string("            操作题 OK ！\r\n") : problems;
    return report;
}

}  // namespace vantrel::submit

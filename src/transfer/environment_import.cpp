#include "transfer/environment_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "db/exam_files.h"
#include "paper/paper_bank.h"
#include "platform/file_attributes.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/ini_file.h"
#include "services/path_lookup.h"
#include "services/service_error.h"
#include "services/string_utils.h"
#include "transfer/environment_export.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;

void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void SyncFileSystemOf(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

void Rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        throw ServiceError(SystemErrorText("cannot move to", to, error.value()));
    }
}

// Every folder of the exam's folder list that the package holds (and the examinee folder) must be a
// folder, all the way down: a file in its place would replace the workstation's folder with a file.
bool ListedFoldersAreFolders(const app::ExamSession& session, const fs::path& scratch) {
    std::vector<std::string> folders = SplitTerminatedList(session.DirList, '|');
    folders.push_back(fs::path(session.StudentDir).filename().string());
    for (const std::string& item : folders) {
        fs::path at = scratch;
        for (const fs::path& part : fs::path(item)) {
            at /= part;
            std::error_code error;
            const fs::file_status status = fs::symlink_status(at, error);
            if (!fs::exists(status)) {
                break;
            }
            if (!fs::is_directory(status)) {
                return false;
            }
        }
    }
    return true;
}

// The client opens the answer database by its exact name; a package made where case does not count may
// spell it otherwise. It is renamed before it is checked, so that what is checked is what is installed.
fs::path AnswerDatabaseUnderItsOwnName(const fs::path& infFolder) {
    const fs::path exact = infFolder / db::PaperDbName;
    const fs::path found = FindIgnoringCase(infFolder, db::PaperDbName);
    if (found != exact) {
        Rename(found, exact);
    }
    return exact;
}

EnvironmentCheck CheckUnpacked(const app::ExamSession& session, const fs::path& scratch) {
    if (!ListedFoldersAreFolders(session, scratch)) {
        return EnvironmentCheck::Invalid;
    }
    const fs::path infFolder = scratch / db::ExamInfName;
    const fs::path descriptor = FindIgnoringCase(infFolder, "check.ini");
    std::error_code ignored;
    if (!fs::is_regular_file(descriptor, ignored)) {
        return EnvironmentCheck::Invalid;
    }
    if (IniFile::Load(descriptor).ReadString("Transfer", "Title", "") != session.ExamName) {
        return EnvironmentCheck::OtherExam;
    }
    return app::checkDBnormal(AnswerDatabaseUnderItsOwnName(infFolder), session.EnvZ)
               ? EnvironmentCheck::Usable
               : EnvironmentCheck::Invalid;
}

}  // namespace

EnvironmentCheck UnpackEnvironment(const app::ExamSession& session, const fs::path& package) {
    const fs::path scratch = ScratchFolder(session);
    RemoveQuietly(scratch);
    EnvironmentCheck check = EnvironmentCheck::Invalid;
    try {
        fs::create_directories(scratch);
        UnzipAll(package, scratch);
        check = CheckUnpacked(session, scratch);
    } catch (const std::exception&) {
        check = EnvironmentCheck::Invalid;
    }
    if (check != EnvironmentCheck::Usable) {
        RemoveQuietly(scratch);
    }
    return check;
}

void InstallEnvironment(const app::ExamSession& session) {
    const fs::path scratch = ScratchFolder(session);
    const fs::path drive(session.ExamDrive);
    const fs::path aside = drive / "tmpexamold";
    RemoveQuietly(aside);
    fs::create_directories(aside);

    // What goes: the examinee folder in any case, and every folder of the exam's folder list the package
    // brings a new one of. Anything else in the package (the paper store, say) is not the examinee's
    // environment and must not replace what the workstation holds.
    std::vector<fs::path> incoming;
    for (const std::string& item : SplitTerminatedList(session.DirList, '|')) {
        const fs::path name = *fs::path(item).begin();
        std::error_code missing;
        if (!name.empty() && fs::exists(scratch / name, missing) &&
            std::find(incoming.begin(), incoming.end(), name) == incoming.end()) {
            incoming.push_back(name);
        }
    }
    std::vector<fs::path> replaced;
    std::vector<fs::path> installed;
    std::error_code ignored;
    try {
        std::vector<fs::path> outgoing = incoming;
        outgoing.push_back(fs::path(session.StudentDir).filename());
        for (const fs::path& name : outgoing) {
            if (fs::exists(drive / name, ignored) && !fs::exists(aside / name, ignored)) {
                Rename(drive / name, aside / name);
                replaced.push_back(name);
            }
        }
        for (const fs::path& name : incoming) {
            Rename(scratch / name, drive / name);
            installed.push_back(name);
        }
    } catch (...) {
        bool restored = true;
        for (const fs::path& name : installed) {
            fs::rename(drive / name, scratch / name, ignored);
        }
        for (const fs::path& name : replaced) {
            std::error_code error;
            fs::rename(aside / name, drive / name, error);
            restored = restored && !error;
        }
        // What could not be put back stays aside rather than being lost.
        if (restored) {
            RemoveQuietly(aside);
        }
        throw;
    }
    // The unpacked files were written without syncs: they reach the disk before the workstation's own
    // environment is deleted, so that a power cut cannot leave neither.
    SyncFileSystemOf(drive);
    RemoveQuietly(aside);
    RemoveQuietly(scratch);
    platform::SetHidden(drive / db::ExamInfName);
}

}  // namespace vantrel::console

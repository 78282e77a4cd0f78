#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_type.h"

namespace vantrel::platform {

// Drive letters ("C:", "A:") of the exam's settings, each standing for a native folder.
//
// The map comes from the environment variable VANTREL_DRIVES, entries separated by ";":
//     VANTREL_DRIVES="C=/srv/exam;A=/media/usb"
// A letter may be written in either case and with a ":" ("c:=/srv/exam"); blanks around entries and an
// empty entry (a trailing ";") are allowed; the folder must be absolute. A later entry for the same letter
// replaces an earlier one. Malformed entries are skipped with a warning on standard error.
//
// C: always stands for a folder: when VANTREL_DRIVES names none, C: is "$HOME/vantrel-drive" (the home
// folder from the user database when HOME is unset), a folder the examinee's account can always write.
class Drives {
  public:
    Drives() = default;

    static Drives FromEnvironment();
    // Reads a VANTREL_DRIVES value. When problems is given, one text per skipped entry is added to it.
    static Drives Parse(std::string_view text, std::vector<std::string>* problems = nullptr);
    // The folder C: stands for when nothing else is said; empty when the home folder is unknown.
    static std::filesystem::path DefaultSystemDriveFolder();

    // Maps a drive letter (any case) to a folder.
    void Map(char letter, std::filesystem::path folder);

    // The folder of a drive written "C:", "c:", "C:\", "C:/" or "C"; nothing for an unmapped letter or
    // anything that is not a drive.
    std::optional<std::filesystem::path> FolderOf(std::string_view drive) const;

    // The kind of the drive; NoRootDir when the letter is not mapped or its folder does not exist.
    DriveType TypeOf(std::string_view drive) const;

    // A Windows path on a mapped drive ("C:\vtqsource\a.zip") as a native path
    // ("<folder of C:>/vtqsource/a.zip"); "/" works as a separator too. Nothing for a path without a
    // drive letter, on an unmapped drive, or with a ".." part (it could leave the drive's folder).
    std::optional<std::filesystem::path> NativePath(std::string_view windowsPath) const;

  private:
    std::map<char, std::filesystem::path> folders_;
};

// The upper-case letter of a drive written "C:", "c:", "C:\", "C:/" or "C"; nothing for anything else.
std::optional<char> DriveLetterOf(std::string_view drive);

}  // namespace vantrel::platform

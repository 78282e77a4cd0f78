#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::lockdown {

// Office and drawing programs closed before the examinee folder is emptied, moved or packed: the names
// the exam rooms' Windows programs run under (also under an emulation layer) and the office suites of
// this system.
inline const std::vector<std::string> OfficeProgramNames = {"winword.exe", "excel.exe",   "powerPNT.exe",
                                                            "FrontPG.exe", "mspaint.exe", "soffice.bin",
                                                            "wps",         "et",          "wpp"};
// Further programs some operation questions use.
inline const std::vector<std::string> ListedProgramNames = {"vfp6.exe", "vfp.exe"};

// Which processes may be ended. The client never ends itself, whatever the filter says.
using ProcessFilter = std::function<bool(int pid)>;

// True when an executable field (a process name, an executable path or argv[0], "/" or "\" between
// folders) names the program: the whole field or its file-name part equals name without regard to ASCII
// case. "xsoffice.bin" does not name "soffice.bin".
bool ExecutableFieldNames(std::string_view field, std::string_view name);

// Ends (SIGKILL) every process whose name, executable or argv[0] names the program, except this process
// and those the filter refuses. Returns the result of the last kill attempted; false when nothing
// matched. Processes that cannot be read or ended are passed over silently.
bool KillProcessByName(std::string_view name, const ProcessFilter& filter = {});

// KillProcessByName for every name of OfficeProgramNames (killoffice) or ListedProgramNames (killapps).
void killoffice(const ProcessFilter& filter = {});
void killapps(const ProcessFilter& filter = {});

}  // namespace vantrel::lockdown

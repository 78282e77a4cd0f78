/*
 * Starts the manager program as a child process on a private bus, hands it a call log inside a
 * temporary folder, and reads that log back line by line.
 */
#include "support/fake_systemd.h"

#include <sstream>
#include <stdexcept>

namespace vantrel::test {

FakeSystemd::FakeSystemd(const std::map<std::string, std::string>& units) {
    // The bus address, the log path, then one unit=behaviour argument per entry, such as
    // smbd.service=stops.
    std::vector<std::string> argv = {FAKE_SYSTEMD_MANAGER, bus_.address().toStdString(),
                                     (folder_ / "calls.log").string()};
    for (const auto& [unit, behaviour] : units) {
        argv.push_back(unit + "=" + behaviour);
    }
    manager_ = std::make_unique<ChildProcess>(argv);
    // Blocks until the child owns the manager's name, so no client call arrives before it is
    // registered.
    if (!bus_.WaitForName(QStringLiteral("org.freedesktop.systemd1"))) {
        throw std::runtime_error("the stand-in systemd manager did not come up");
    }
}

std::vector<std::string> FakeSystemd::Calls() const {
    std::vector<std::string> calls;
    // Until the first call, the log does not exist, meaning no calls.
    if (!std::filesystem::exists(folder_ / "calls.log")) {
        return calls;
    }
    std::istringstream lines(ReadFile(folder_ / "calls.log"));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

std::vector<std::string> FakeSystemd::JobCalls() const {
    std::vector<std::string> jobs;
    for (const std::string& call : Calls()) {
        if (call.starts_with("StopUnit ") || call.starts_with("StartUnit ")) {
            jobs.push_back(call);
        }
    }
    return jobs;
}

}  // namespace vantrel::test

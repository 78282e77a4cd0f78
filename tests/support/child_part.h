#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <functional>
#include <string>

namespace vantrel::test {

// A part of a test that runs in a child process of the same test program, where the test can kill it: the
// part is a test of its own, registered only in the child, which the variable tells the file to report to.

// In the child (the variable set): registers suite.name, which runs body with the report file's name.
// Returns whether it registered; call it from a namespace-scope initialiser.
bool RegisterChildPart(const char* variable, const char* suite, const char* name,
                       std::function<void(const std::string& report)> body);

// In the test: starts this program's tests of suite in child, with environment and the variable naming
// report, and waits (up to three minutes) until the child wrote report. False when the child ended first.
bool StartChildPart(QProcess& child, const char* variable, const char* suite,
                    const std::filesystem::path& report,
                    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

}  // namespace vantrel::test

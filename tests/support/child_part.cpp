/*
 * Splits a test across two processes of the same test program, with a file as the only channel
 * back. RegisterChildPart, in the child, adds a googletest test whose body gets the report path
 * read from the environment variable. StartChildPart, in the parent, relaunches this executable
 * with that variable set and filtered to the suite, then polls for the report file.
 */
#include "support/child_part.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <utility>

#include "support/wait_for.h"

namespace vantrel::test {
namespace {

class ChildPart : public ::testing::Test {
  public:
    ChildPart(std::function<void(const std::string&)> body, std::string report)
        : body_(std::move(body)), report_(std::move(report)) {}
    void TestBody() override { body_(report_); }

  private:
    std::function<void(const std::string&)> body_;
    std::string report_;
};

}  // namespace

bool RegisterChildPart(const char* variable, const char* suite, const char* name,
                       std::function<void(const std::string& report)> body) {
    const char* report = std::getenv(variable);
    // An empty value counts as unset, so a process without the variable registers nothing.
    if (report == nullptr || *report == '\0') {
        return false;
    }
    ::testing::RegisterTest(suite, name, nullptr, nullptr, __FILE__, __LINE__,
                            [body = std::move(body), report = std::string(report)]() -> ::testing::Test* {
                                // googletest owns the returned test; each call builds a fresh
                                // ChildPart with copies of body and report.
                                return new ChildPart(body, report);
                            });
    return true;
}

bool StartChildPart(QProcess& child, const char* variable, const char* suite,
                    const std::filesystem::path& report, QProcessEnvironment environment) {
    environment.insert(QString::fromUtf8(variable), QString::fromStdString(report.string()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter "suite.*" keeps the child to that suite, so the parent's own tests do not run
    // again in it.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1.*").arg(suite)});
    if (!child.waitForStarted()) {
        return false;
    }
    // The wait ends when the report appears or the child exits. The exists check below is still
    // true if the child wrote the report and then ended.
    WaitFor([&] { return std::filesystem::exists(report) || child.state() == QProcess::NotRunning; }, 180000);
    return std::filesystem::exists(report);
}

}  // namespace vantrel::test

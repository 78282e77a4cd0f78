#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_sequence.h"
#include "platform/drives.h"
#include "platform/messenger.h"
#include "session/app_context.h"
#include "support/exam_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/fake_service_control.h"

namespace vantrel::test {

// Records what the start-up sequence asked of the main bar.
class RecordingHost : public app::StartupHost {
  public:
    void DisableClock() override { calls.push_back("DisableClock"); }
    void ArmCloseGuard() override { calls.push_back("ArmCloseGuard"); }
    void PlaceAtTopCentre() override { calls.push_back("PlaceAtTopCentre"); }
    void SetIdentityText(const std::string& text) override { identity = text; }
    std::uint64_t BarHandle() override { return 4242; }
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    void closeapp() override { calls.push_back("closeapp"); }
    void Terminate() override { calls.push_back("Terminate"); }
    void ShowLoginWindow() override { calls.push_back("ShowLoginWindow"); }
    void ClickConsoleButton() override { calls.push_back("ClickConsoleButton"); }

    bool Called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }

    std::vector<std::string> calls;
    std::string identity;
};

// A prepared drive, a program folder and everything a start-up needs, with fakes for dialogs and clock.
class StartupFixture {
  public:
    explicit StartupFixture(const prepare::PaperSource& source = SmallPaperSource()) {
        PrepareExam(exam, source);
        drives.Map('C', exam.drive);
        messenger = std::make_unique<platform::Messenger>(runtime.path());
        NewProcess();
    }

    // A fresh session, as after a restart of the client (the drive and its answer database stay).
    void NewProcess() {
        if (sessionDb) {
            sessionDb->Close();
        }
        session = std::make_unique<app::ExamSession>();
        sessionDb = std::make_unique<app::SessionDatabase>();
        host = RecordingHost();
    }

    // The context windows and operations get; it never lets the client end a process of the machine.
    app::AppContext Context() {
        app::AppContext context{*session, *sessionDb, dialogs,         clock,
                                drives,   *messenger, exam.programDir, [](int) { return false; }};
        context.services = &services;
        return context;
    }

    app::StartupOutcome Start() {
        app::AppContext context = Context();
        return app::RunStartupSequence(context, host);
    }

    PreparedExam exam;
    TempDir runtime;
    FakeDialogs dialogs;
    FakeClock clock;
    FakeServiceControl services;
    platform::Drives drives;
    std::unique_ptr<platform::Messenger> messenger;
    std::unique_ptr<app::ExamSession> session;
    std::unique_ptr<app::SessionDatabase> sessionDb;
    RecordingHost host;
};

}  // namespace vantrel::test

#pragma once

// Header-only on purpose (see db_fixture.h): an exam drive started up to the login, a login written
// straight into the answer database, and answer windows assembled on it.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "answer/exam_main.h"
#include "app/main.h"
#include "db/query.h"
#include "paper/paper_bank.h"
#include "paper/paper_password.h"
#include "services/string_utils.h"
#include "session/session_database.h"
#include "support/startup_fixture.h"

namespace vantrel::test {

class PaperFixture {
  public:
    explicit PaperFixture(const prepare::PaperSource& source = SmallPaperSource()) : startup(source) {
        Restart();
    }

    // A start of the client on the drive as it is (the answer database stays).
    void Restart() {
        window.reset();
        bar.reset();
        startup.NewProcess();
        if (startup.Start() != app::StartupOutcome::LoginShown) {
            throw std::runtime_error("the exam drive does not start up to the login");
        }
        context = std::make_unique<app::AppContext>(startup.Context());
        bar = std::make_unique<app::Tksmainform>(*context);
    }

    // What a completed login leaves behind: a new examinee's empty answers, the session row written and
    // reloaded, the paper bank unpacked.
    void LogIn(const std::string& ticket, const std::string& name, const std::string& paperPwd) {
        app::ExamSession& s = *startup.session;
        auto adocon = startup.sessionDb->adocon();
        adocon->Execute("delete from Tresults");
        adocon->Execute("delete from Tfiletime");
        if (!std::filesystem::exists(app::ControlDbPath(s))) {
            app::ex_paper(s);
            app::setconpaper(s);
        }
        db::Query papers(s.PaperBank->Get());
        papers.Open("select * from TpaperpwdNo");
        bool found = false;
        for (papers.First(); !papers.Eof() && !found; papers.Next()) {
            if (app::PaperPasswordMatches(papers.FieldByName("paperpwd").AsString(), s.EncryptFlag,
                                          paperPwd)) {
                s.SessionName = papers.FieldByName("paperccname").AsString();
                s.ExamNo = papers.FieldByName("Exam_no").AsInteger();
                s.PaperFileList = TrimLowChars(papers.FieldByName("filelist").AsString());
                found = true;
            }
        }
        if (!found) {
            throw std::runtime_error("no paper with the password " + paperPwd);
        }
        db::Query& row = startup.sessionDb->ADOQy1();
        row.Edit();
        row.SetField("examineeid", ticket);
        row.SetField("username", name);
        row.SetField("paperpwd", paperPwd);
        row.SetField("abcentflag", std::string("1"));
        row.SetField("Exam_no", std::int64_t{s.ExamNo});
        row.SetField("cc_name", s.SessionName);
        row.Post();
        app::getstudb(s, *startup.sessionDb);
    }

    // Creates the answer window; its creation assembles the paper. The applications are "closed" by
    // counting, and by running closing when given.
    answer::Texam_form& Assemble(std::uint32_t seed, const std::function<void()>& closing = {}) {
        window.reset();
        answer::AssemblyServices services;
        services.random = answer::SeededRandom(seed);
        services.closeApplications = [this, closing] {
            ++applicationClosings;
            if (closing) {
                closing();
            }
        };
        window = std::make_unique<answer::Texam_form>(*context, *bar, services);
        return *window;
    }

    // The Tresults rows as "fiid:Q_no:Fitype", in fiid order.
    std::vector<std::string> PaperRows() const {
        db::Query rows(startup.sessionDb->adocon());
        rows.Open("select * from Tresults");
        rows.SetSort("fiid ASC");
        std::vector<std::string> result;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            result.push_back(rows.FieldByName("fiid").AsString() + ":" + rows.FieldByName("Q_no").AsString() +
                             ":" + rows.FieldByName("Fitype").AsString());
        }
        return result;
    }

    app::ExamSession& session() { return *startup.session; }
    std::filesystem::path StudentDir() const { return startup.session->StudentDir; }

    StartupFixture startup;
    std::unique_ptr<app::AppContext> context;
    std::unique_ptr<app::Tksmainform> bar;
    std::unique_ptr<answer::Texam_form> window;
    int applicationClosings = 0;
};

}  // namespace vantrel::test

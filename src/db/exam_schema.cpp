/*
 * Keeps the CREATE TABLE scripts of the three exam databases as raw string literals with static
 * storage and hands each out through a small accessor. The returned views point at those literals,
 * so they stay valid for the whole run and need no copy.
 */
#include "db/exam_schema.h"

namespace vantrel::db {

namespace {

// Each script holds several statements separated by semicolons, so it has to be run as a whole
// script (Connection::ExecuteScript); Connection::Execute rejects text that holds more than one
// statement.
constexpr std::string_view kPaperDbSchema = R"sql(
CREATE TABLE Texamconf (
    examineeid TEXT,
    username TEXT,
    paperpwd TEXT,
    paperpname TEXT,
    Exam_no INTEGER,
    cc_name TEXT,
    examroom TEXT,
    examtime INTEGER,
    examusetime INTEGER,
    dzusetime INTEGER,
    abcentflag TEXT,
    firstlogintime REAL,
    endtime REAL,
    note TEXT,
    allowflag TEXT,
    info TEXT
);
CREATE TABLE Tresults (
    fiid INTEGER,
    Q_no INTEGER,
    Fitype INTEGER,
    Done_s TEXT,
    Q_flag TEXT,
    stu_ans TEXT
);
CREATE TABLE Tfiletime (
    fname TEXT,
    initime REAL
);
)sql";

// Q_no in Texampapers is the only UNIQUE column in these scripts, so inserting a second question
// with the same number fails, while duplicate numbers in every other table are accepted.
constexpr std::string_view kControlDbSchema = R"sql(
CREATE TABLE TpaperpwdNo (
    paperpwd TEXT,
    Exam_no INTEGER,
    paperccname TEXT,
    filelist TEXT
);
CREATE TABLE Texampapers (
    Q_no INTEGER UNIQUE,
    Fitype INTEGER,
    Sbtype_no TEXT,
    Q_txt TEXT,
    Sel_list TEXT,
    Fino INTEGER,
    haveimage TEXT,
    qimage BLOB,
    FimoduleNo INTEGER,
    FipointID TEXT,
    Lisnew INTEGER
);
CREATE TABLE TpaperqesNo (
    Exam_no INTEGER,
    Q_no INTEGER
);
CREATE TABLE Texamfiles (
    fiid INTEGER,
    fname TEXT,
    ftype TEXT,
    fcontent BLOB,
    Exam_no INTEGER,
    Q_no INTEGER,
    filelist TEXT,
    Mfiles TEXT
);
CREATE TABLE TCL1 (
    FimoduleNo INTEGER
);
CREATE TABLE TCL2 (
    FimoduleNo INTEGER,
    FipointID TEXT
);
CREATE TABLE TCL3 (
    Lisnewfirst INTEGER,
    bdNeedNo INTEGER,
    xdNeedNo INTEGER
);
)sql";

constexpr std::string_view kInfoDbSchema = R"sql(
CREATE TABLE Texaminees (
    zkz TEXT,
    name TEXT
);
)sql";

}  // namespace

// Returns a view of the static literal; the text is never copied.
std::string_view PaperDbSchema() {
    return kPaperDbSchema;
}
std::string_view ControlDbSchema() {
    return kControlDbSchema;
}
std::string_view InfoDbSchema() {
    return kInfoDbSchema;
}

}  // namespace vantrel::db

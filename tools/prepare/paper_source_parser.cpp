/*
 * Reads a YAML paper source into a PaperSource using yaml-cpp. ParsePaperSource loads the text,
 * and SourceReader then walks the top-level sections in order: exam settings, the question, paper
 * and material lists, the examinees, and the draw plan. SourceReader holds the folder that
 * relative file paths start from and the origin used in messages, and each item is read by its own
 * Read function. Every mapping is checked against its known keys. Every fault becomes a
 * PrepareError of the form origin:line: message, whether the reader raised it or yaml-cpp threw
 * during a conversion. The finished source passes through CheckPaperSource before it is returned.
 */
#include "prepare/paper_source_parser.h"

#include "prepare/enrolment_csv.h"

#include <yaml-cpp/yaml.h>

#include "services/file_io.h"
#include "services/service_error.h"

#include <initializer_list>
#include <set>

namespace vantrel::prepare {

namespace {

// Gives typed access to YAML nodes, with defaults and error messages. It keeps no state beyond the
// base folder and the origin, so one const reader serves the whole parse.
class SourceReader {
  public:
    SourceReader(std::filesystem::path baseFolder, std::string origin)
        : base_(std::move(baseFolder)), origin_(std::move(origin)) {}

    [[noreturn]] void Fail(const YAML::Node& node, const std::string& what) const {
        // yaml-cpp counts lines from 0, hence the +1. An undefined node has no usable mark, so the
        // message then carries the origin alone.
        int line = node.IsDefined() ? node.Mark().line + 1 : 0;
        throw PrepareError(origin_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
    }

    // Unlike Fail, this is used only on nodes the caller knows are defined.
    static int Line(const YAML::Node& node) { return node.Mark().line + 1; }

    void RequireMap(const YAML::Node& node, const std::string& what) const {
        if (!node.IsMap()) {
            Fail(node, what + " must be a mapping of keys to values");
        }
    }

    void RequireList(const YAML::Node& node, const std::string& what) const {
        if (!node.IsSequence()) {
            Fail(node, what + " must be a list");
        }
    }

    // Refuses keys that are not known, so that a misspelt key is not silently ignored.
    void OnlyKeys(const YAML::Node& node, std::initializer_list<const char*> known,
                  const std::string& what) const {
        std::set<std::string> allowed(known.begin(), known.end());
        // Callers check that the node is a mapping first. Iterating a mapping yields key and value
        // pairs, and a key that is itself a list or mapping is refused before its text is taken.
        for (const auto& item : node) {
            if (!item.first.IsScalar()) {
                Fail(item.first, "the keys of " + what + " must be names");
            }
            auto key = item.first.as<std::string>();
            if (!allowed.contains(key)) {
                Fail(item.first, "unknown key \"" + key + "\" in " + what);
            }
        }
    }

    // A missing key and a key with an empty value both give def, so "name:" alone keeps the
    // default instead of setting an empty text. A number comes back as written: "method: 1" gives
    // "1".
    std::string Text(const YAML::Node& node, const char* key, const std::string& def) const {
        YAML::Node value = node[key];
        if (!value.IsDefined() || value.IsNull()) {
            return def;
        }
        if (!value.IsScalar()) {
            Fail(value, std::string("\"") + key + "\" must be a text");
        }
        return value.as<std::string>();
    }

    // The key must appear, but an explicit empty value yields "". For example, "password:" with no
    // value passes here and is then refused by CheckPapers.
    std::string RequiredText(const YAML::Node& node, const char* key, const std::string& what) const {
        if (!node[key].IsDefined()) {
            Fail(node, what + " needs \"" + key + "\"");
        }
        return Text(node, key, "");
    }

    // as<int> refuses words and fractions, such as "ninety" or 1.5, and the message quotes the
    // value. A missing or empty value gives def.
    int Integer(const YAML::Node& node, const char* key, int def) const {
        YAML::Node value = node[key];
        if (!value.IsDefined() || value.IsNull()) {
            return def;
        }
        try {
            return value.as<int>();
        } catch (const YAML::Exception&) {
            Fail(value, std::string("\"") + key + "\" must be a whole number, not \"" + Scalar(value) + "\"");
        }
    }

    // An empty value yields 0, which the number and id checks in CheckPaperSource refuse as not
    // positive.
    int RequiredInteger(const YAML::Node& node, const char* key, const std::string& what) const {
        if (!node[key].IsDefined()) {
            Fail(node, what + " needs \"" + key + "\"");
        }
        return Integer(node, key, 0);
    }

    // The value is tried first as a YAML boolean, then as a whole number in which anything but 0
    // means true. So "encrypt: true", "encrypt: 1" and "encrypt: 2" all give true, while "maybe"
    // is refused.
    bool Flag(const YAML::Node& node, const char* key, bool def) const {
        YAML::Node value = node[key];
        if (!value.IsDefined() || value.IsNull()) {
            return def;
        }
        try {
            return value.as<bool>();
        } catch (const YAML::Exception&) {
            try {
                return value.as<int>() != 0;
            } catch (const YAML::Exception&) {
                Fail(value, std::string("\"") + key + "\" must be true or false");
            }
        }
    }

    // Text of an integer-like setting that the configuration stores as text ("0", "1", "2").
    std::string Code(const YAML::Node& node, const char* key, const std::string& def) const {
        return Text(node, key, def);
    }

    // The path is taken relative to the paper source's folder, and reading is capped at
    // MaxSourceFileBytes. A read failure is reported at the node that named the file. A node that
    // is not text makes as<std::string> throw a yaml-cpp exception, which ParsePaperSource turns
    // into a message.
    std::string FileBytes(const YAML::Node& node) const {
        std::string relative = node.as<std::string>();
        std::filesystem::path file = base_ / relative;
        try {
            return ReadRegularFile(file, MaxSourceFileBytes);
        } catch (const ServiceError& e) {
            Fail(node, "cannot read the file \"" + relative + "\": " + e.what());
        }
    }

    // Used only in messages; a list or mapping is shown by a placeholder.
    static std::string Scalar(const YAML::Node& node) {
        return node.IsScalar() ? node.Scalar() : "(not a value)";
    }

  private:
    std::filesystem::path base_;
    std::string origin_;
};

// Accepts either the word or its digit: "group: optional" and "group: 1" both give 1.
int GroupOf(const SourceReader& reader, const YAML::Node& node) {
    YAML::Node group = node["group"];
    if (!group.IsDefined()) {
        reader.Fail(node, "a question needs \"group\" (required, optional or operation)");
    }
    std::string text = group.as<std::string>();
    if (text == "required" || text == "0") {
        return 0;
    }
    if (text == "optional" || text == "1") {
        return 1;
    }
    if (text == "operation" || text == "2") {
        return 2;
    }
    reader.Fail(group, "group must be required, optional or operation, not \"" + text + "\"");
}

// Starts from the values already in exam, so an omitted key keeps its ExamSettings default. The
// lines of time and typing_time are kept so that CheckExam can point at them; other exam faults
// name the file only.
void ReadExam(const SourceReader& r, const YAML::Node& node, ExamSettings& exam) {
    r.RequireMap(node, "exam");
    r.OnlyKeys(node,
               {"name", "invigilator_password", "database_password", "paper_version", "paper_type", "method",
                "dirlist", "applist", "x", "time", "typing_time", "required", "optional", "optional_must",
                "encrypt", "shutnet", "shutudisk", "exam_dir_must_exist", "room"},
               "exam");
    exam.name = r.Text(node, "name", exam.name);
    // invigilator_password is the only key this section must contain.
    exam.invigilatorPassword = r.RequiredText(node, "invigilator_password", "exam");
    exam.databasePassword = r.Text(node, "database_password", exam.databasePassword);
    exam.paperVersion = r.Text(node, "paper_version", exam.paperVersion);
    exam.paperType = r.Code(node, "paper_type", exam.paperType);
    exam.method = r.Code(node, "method", exam.method);
    exam.dirList = r.Text(node, "dirlist", exam.dirList);
    exam.appList = r.Text(node, "applist", exam.appList);
    exam.extra = r.Text(node, "x", exam.extra);
    exam.examMinutes = r.Integer(node, "time", exam.examMinutes);
    exam.examMinutesLine = node["time"].IsDefined() ? SourceReader::Line(node["time"]) : 0;
    exam.typingMinutes = r.Integer(node, "typing_time", exam.typingMinutes);
    exam.typingMinutesLine = node["typing_time"].IsDefined() ? SourceReader::Line(node["typing_time"]) : 0;
    exam.requiredCount = r.Integer(node, "required", exam.requiredCount);
    exam.optionalCount = r.Integer(node, "optional", exam.optionalCount);
    exam.optionalMustCount = r.Integer(node, "optional_must", exam.optionalMustCount);
    // Flags are stored as 0 or 1, the form that the configuration writer emits.
    exam.encrypt = r.Flag(node, "encrypt", exam.encrypt != 0) ? 1 : 0;
    exam.shutNet = r.Flag(node, "shutnet", exam.shutNet != 0) ? 1 : 0;
    exam.shutUsb = r.Flag(node, "shutudisk", exam.shutUsb != 0) ? 1 : 0;
    exam.examDirMustExist = r.Flag(node, "exam_dir_must_exist", exam.examDirMustExist);
    exam.room = r.Text(node, "room", exam.room);
}

// Key order in the mapping does not matter. Fields are read in a fixed order, so when several are
// wrong, the first one read is the one reported.
Question ReadQuestion(const SourceReader& r, const YAML::Node& node) {
    r.RequireMap(node, "a question");
    r.OnlyKeys(node,
               {"number", "group", "kind", "text", "options", "blanks", "picture", "module", "point", "new"},
               "a question");
    Question q;
    q.line = SourceReader::Line(node);
    q.number = r.RequiredInteger(node, "number", "a question");
    q.group = GroupOf(r, node);
    q.kind = r.RequiredText(node, "kind", "a question");
    q.text = r.RequiredText(node, "text", "a question");
    if (YAML::Node options = node["options"]; options.IsDefined()) {
        r.RequireList(options, "options");
        for (const auto& option : options) {
            // An empty list entry becomes an empty option instead of failing.
            q.options.push_back(option.IsNull() ? std::string() : option.as<std::string>());
        }
    }
    q.blanks = r.Integer(node, "blanks", 0);
    if (YAML::Node picture = node["picture"]; picture.IsDefined()) {
        q.picture = r.FileBytes(picture);
    }
    // module defaults to 0 here, while MakeQuestion defaults it to 1.
    q.module = r.Integer(node, "module", 0);
    q.point = r.Text(node, "point", "");
    q.isNew = r.Flag(node, "new", false);
    return q;
}

Paper ReadPaper(const SourceReader& r, const YAML::Node& node) {
    r.RequireMap(node, "a paper");
    r.OnlyKeys(node, {"number", "password", "slot", "questions", "files"}, "a paper");
    Paper paper;
    paper.line = SourceReader::Line(node);
    paper.number = r.RequiredInteger(node, "number", "a paper");
    paper.password = r.RequiredText(node, "password", "a paper");
    paper.slot = r.Text(node, "slot", "");
    if (YAML::Node questions = node["questions"]; questions.IsDefined()) {
        r.RequireList(questions, "questions");
        for (const auto& q : questions) {
            try {
                paper.questions.push_back(q.as<int>());
            } catch (const YAML::Exception&) {
                r.Fail(q,
                       "a paper's questions are question numbers, not \"" + SourceReader::Scalar(q) + "\"");
            }
        }
    }
    // files is set only when the key is present. When it is absent, PaperFileList computes the
    // list; an empty value gives an empty list that is used as it is.
    if (node["files"].IsDefined()) {
        paper.fileList = r.Text(node, "files", "");
    }
    return paper;
}

Material ReadMaterial(const SourceReader& r, const YAML::Node& node) {
    r.RequireMap(node, "a material file");
    r.OnlyKeys(node, {"id", "paper", "question", "name", "file", "archive", "files", "marks"},
               "a material file");
    Material m;
    m.line = SourceReader::Line(node);
    m.id = r.RequiredInteger(node, "id", "a material file");
    m.paper = r.Integer(node, "paper", 0);
    m.question = r.Integer(node, "question", 0);
    YAML::Node file = node["file"];
    YAML::Node archive = node["archive"];
    // A material needs exactly one of file and archive; both or neither is refused at the
    // material's line.
    if (file.IsDefined() == archive.IsDefined()) {
        r.Fail(node,
               "a material file needs either \"file\" (a plain file) or \"archive\" (files packed in a zip)");
    }
    if (file.IsDefined()) {
        m.bytes = r.FileBytes(file);
        // Without a name, a plain file is placed under the last part of its path: "file:
        // media/a.doc" gives a.doc.
        std::string defaultName = std::filesystem::path(file.as<std::string>()).filename().string();
        m.name = r.Text(node, "name", defaultName);
    } else {
        r.RequireList(archive, "archive");
        for (const auto& member : archive) {
            ArchiveMember entry;
            // A member is either a mapping with name and file, or a bare path whose last part
            // becomes the entry name, so media/x.txt is packed as x.txt.
            if (member.IsMap()) {
                r.OnlyKeys(member, {"name", "file"}, "an archive member");
                entry.name = r.RequiredText(member, "name", "an archive member");
                entry.bytes = r.FileBytes(member["file"]);
            } else {
                entry.name = std::filesystem::path(member.as<std::string>()).filename().string();
                entry.bytes = r.FileBytes(member);
            }
            m.members.push_back(std::move(entry));
        }
        if (m.members.empty()) {
            r.Fail(archive, "an archive needs at least one file");
        }
        // An archive has no file name to fall back on, so name is required.
        m.name = r.RequiredText(node, "name", "an archive material");
    }
    if (node["files"].IsDefined()) {
        m.fileList = r.Text(node, "files", "");
    }
    // Without marks, the material carries no image marks.
    m.markList = r.Text(node, "marks", "");
    return m;
}

void ReadDraw(const SourceReader& r, const YAML::Node& node, DrawPlan& draw) {
    r.RequireMap(node, "draw");
    r.OnlyKeys(node, {"prefer_new", "required", "optional", "slots", "points"}, "draw");
    // present is set before anything else is read, so even an empty draw block counts as a plan
    // for CheckExam.
    draw.present = true;
    draw.preferNew = r.Flag(node, "prefer_new", false);
    draw.required = r.Integer(node, "required", 0);
    draw.optional = r.Integer(node, "optional", 0);
    if (YAML::Node slots = node["slots"]; slots.IsDefined()) {
        r.RequireList(slots, "slots");
        for (const auto& slot : slots) {
            try {
                draw.slotModules.push_back(slot.as<int>());
            } catch (const YAML::Exception&) {
                r.Fail(slot, "a draw slot is a module number, not \"" + SourceReader::Scalar(slot) + "\"");
            }
        }
    }
    if (YAML::Node points = node["points"]; points.IsDefined()) {
        r.RequireList(points, "points");
        for (const auto& point : points) {
            r.RequireMap(point, "a knowledge point");
            r.OnlyKeys(point, {"module", "point"}, "a knowledge point");
            // Each knowledge point pairs a module number with a point text, and both are required.
            draw.points.emplace_back(r.RequiredInteger(point, "module", "a knowledge point"),
                                     r.RequiredText(point, "point", "a knowledge point"));
        }
    }
}

Examinee ReadExaminee(const SourceReader& r, const YAML::Node& node) {
    r.RequireMap(node, "an examinee");
    r.OnlyKeys(node, {"ticket", "name"}, "an examinee");
    Examinee e;
    e.line = SourceReader::Line(node);
    e.ticket = r.RequiredText(node, "ticket", "an examinee");
    e.name = r.RequiredText(node, "name", "an examinee");
    return e;
}

template <typename T, typename Read>
void ReadList(const SourceReader& r, const YAML::Node& root, const char* key, std::vector<T>& out,
              Read read) {
    // A missing or empty key leaves out untouched, so an omitted section reads as no items. Items
    // are appended in document order.
    YAML::Node list = root[key];
    if (!list.IsDefined() || list.IsNull()) {
        return;
    }
    r.RequireList(list, key);
    for (const auto& item : list) {
        out.push_back(read(r, item));
    }
}

}  // namespace

PaperSource ParsePaperSource(const std::string& text, const std::filesystem::path& baseFolder,
                             const std::string& origin) {
    YAML::Node root;
    try {
        // Syntax errors get the origin and a 1-based line, like every other message.
        root = YAML::Load(text);
    } catch (const YAML::ParserException& e) {
        throw PrepareError(origin + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
    SourceReader reader(baseFolder, origin);
    // The top level must be a mapping. An empty text also fails here, because yaml-cpp loads it as
    // a null node.
    if (!root.IsMap()) {
        throw PrepareError(origin +
                           ": a paper source is a mapping with exam, questions, papers and materials");
    }
    PaperSource source;
    source.origin = origin;
    // Conversions inside the readers throw yaml-cpp exceptions, which are caught below and given
    // the origin and line. PrepareError is not a yaml-cpp exception, so it passes through
    // unchanged.
    try {
        reader.OnlyKeys(root, {"exam", "questions", "papers", "materials", "draw", "examinees"},
                        "the paper source");
        if (!root["exam"].IsDefined()) {
            throw PrepareError(origin + ": the paper source has no \"exam\" settings");
        }
        ReadExam(reader, root["exam"], source.exam);
        ReadList(reader, root, "questions", source.questions, ReadQuestion);
        ReadList(reader, root, "papers", source.papers, ReadPaper);
        ReadList(reader, root, "materials", source.materials, ReadMaterial);
        // A text value names a CSV file relative to the base folder; a list gives the examinees
        // inline.
        if (YAML::Node list = root["examinees"]; list.IsScalar()) {
            // The enrolment list kept in a spreadsheet export beside the paper source.
            source.examinees = ReadEnrolmentCsv(baseFolder / list.as<std::string>());
        } else {
            ReadList(reader, root, "examinees", source.examinees, ReadExaminee);
        }
        if (root["draw"].IsDefined()) {
            ReadDraw(reader, root["draw"], source.draw);
        }
    } catch (const YAML::Exception& e) {
        throw PrepareError(origin + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
    // The source is checked before it is returned, so a parsed source has passed every check that
    // BuildExamDrive repeats.
    CheckPaperSource(source);
    return source;
}

// The source's own folder becomes the base for relative file paths, and its path becomes the
// origin in every message.
PaperSource ParsePaperSourceFile(const std::filesystem::path& file) {
    std::string text;
    try {
        text = ReadRegularFile(file, MaxSourceFileBytes);
    } catch (const ServiceError& e) {
        throw PrepareError(file.string() + ": cannot read the paper source: " + e.what());
    }
    return ParsePaperSource(text, file.parent_path(), file.string());
}

}  // namespace vantrel::prepare

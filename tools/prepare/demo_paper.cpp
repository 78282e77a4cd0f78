/*
 * Builds the demo exam in memory. Two bitmaps are painted through MakeBitmap, one as a question
 * picture and one as a material file. Helper functions fill Material records, either with plain
 * bytes and an optional mark list or with a list of zip members. DemoPaperSource then puts
 * together the settings, the question bank, two papers that list question ids, materials tied to a
 * paper and question, the draw plan and the examinees.
 */
#include "prepare/demo_paper.h"

#include <cmath>

#include "prepare/bitmap.h"

namespace vantrel::prepare {

namespace {

std::string NetworkDiagram() {
    return MakeBitmap(240, 120, [](int x, int y) {
        // Two boxes, 20<x<80 and 160<x<220, between rows 40 and 80, joined by a 4-pixel line on
        // rows 58 to 61 that runs from x=80 to x=160.
        bool box = (x > 20 && x < 80 && y > 40 && y < 80) || (x > 160 && x < 220 && y > 40 && y < 80);
        bool line = x >= 80 && x <= 160 && y >= 58 && y <= 61;
        if (box || line) {
            return Rgb{30, 60, 160};
        }
        return Rgb{250, 250, 245};
    });
}

std::string Landscape() {
    return MakeBitmap(320, 200, [](int x, int y) {
        // The hill edge swings between rows 95 and 145; y counts from the top, so smaller y is
        // sky.
        double hill = 120 + 25 * std::sin(x / 40.0);
        if (y < hill) {
            // y stays below 145 here, so the shade stays within 150 to 222 and fits a byte.
            auto shade = static_cast<std::uint8_t>(150 + y / 2);
            return Rgb{120, shade, 235};
        }
        // 140 + x%40 is at most 179, a banded green for the ground.
        return Rgb{60, static_cast<std::uint8_t>(140 + (x % 40)), 70};
    });
}

Material PlainMaterial(int id, int paper, int question, const char* name, std::string bytes, bool marked) {
    Material m;
    m.id = id;
    m.paper = paper;
    m.question = question;
    m.name = name;
    m.bytes = std::move(bytes);
    if (marked) {
        // A marked file gets its own name followed by '|' as its mark list; unmarked files keep
        // the default.
        m.markList = std::string(name) + "|";
    }
    return m;
}

Material ArchiveMaterial(int id, int paper, int question) {
    Material m;
    m.id = id;
    m.paper = paper;
    m.question = question;
    m.name = "资料.zip";
    m.members = {
        {"文档/报告.txt", "本季度销售情况良好，各地区均完成任务。\r\n"},
        {"文档/数据.csv", "地区,销售额\r\n华北,120\r\n华东,150\r\n华南,130\r\n"},
        {"说明.txt", "请按题目要求整理本文件夹中的文件。\r\n"},
    };
    return m;
}

}  // namespace

PaperSource DemoPaperSource() {
    PaperSource source;
    ExamSettings& exam = source.exam;
    exam.name = "计算机应用基础（演示）";
    exam.invigilatorPassword = "jk2026";
    // The fixed password lets the answer-package check open copies of the database.
    exam.databasePassword = db::FixedDbPassword;
    exam.examMinutes = 90;
    exam.typingMinutes = 10;
    exam.requiredCount = 6;
    exam.optionalCount = 3;
    exam.optionalMustCount = 2;
    exam.encrypt = 1;
    exam.shutNet = 1;
    exam.shutUsb = 0;
    exam.room = "第一考场";

    Question picture =
        MakeQuestion(6, 0, "06", "观察下图所示的网络连接，简述局域网与广域网的主要区别。", {}, 3, "N1");
    picture.picture = NetworkDiagram();
    Question fillIn =
        MakeQuestion(4, 0, "04", "十进制数 10 转换为二进制数是____，转换为十六进制数是____。", {}, 1, "B2");
    // Matches the two "____" in the question text.
    fillIn.blanks = 2;
    Question typing =
        MakeQuestion(9, 1, "10",
                     "信息技术是当今社会发展的重要推动力，计算机已经深入到工作和生活的各个方面。"
                     "熟练地使用计算机，是每一位现代劳动者应当具备的基本技能。",
                     {}, 4, "T1");
    Question newSingle =
        MakeQuestion(13, 0, "02", "1 KB 等于多少字节？", {"100", "1000", "1024", "2048"}, 1, "B1");
    // Paper 2 uses this question, and draw.preferNew below is set as well.
    newSingle.isNew = true;

    source.questions = {
        MakeQuestion(1, 0, "02", "计算机中存储数据的最小单位是：",
                     {"位（bit）", "字节（Byte）", "字（Word）", "千字节（KB）"}, 1, "B1"),
        MakeQuestion(2, 0, "01", "下列设备中，属于输入设备的有：", {"键盘", "鼠标", "显示器", "扫描仪"}, 2,
                     "H1"),
        MakeQuestion(3, 0, "03", "操作系统是计算机系统中最基本的系统软件。", {}, 2, "S1"),
        fillIn,
        MakeQuestion(5, 0, "05", "简述计算机病毒的主要特征。", {}, 3, "V1"),
        picture,
        MakeQuestion(7, 1, "02", "在常见的编辑软件中，“复制”的快捷键是：",
                     {"Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+Z"}, 4, "K1"),
        MakeQuestion(8, 1, "03", "CPU 的中文名称是中央处理器。", {}, 2, "H1"),
        typing,
        MakeQuestion(10, 2, "20", "打开考生文件夹中的“通知.txt”，在文末另起一行输入“已阅”，保存文件。", {}, 5,
                     "O1"),
        MakeQuestion(11, 2, "20",
                     "用画图程序打开考生文件夹中的“风景.bmp”，在图片左上角写上你的姓名，保存文件。", {}, 5,
                     "O2"),
        MakeQuestion(12, 2, "20",
                     "考生文件夹中的“文档”文件夹里有“报告.txt”，将其重命名为“总结.txt”，并删除“数据.csv”。",
                     {}, 5, "O3"),
        newSingle,
        MakeQuestion(14, 0, "03", "删除到回收站的文件不能再恢复。", {}, 2, "S1"),
    };

    Paper first;
    first.number = 1;
    first.password = "VT2026A";
    first.slot = "上午场";
    // Paper 1 holds the first twelve questions, including the three operation questions 10, 11 and
    // 12.
    first.questions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Paper second;
    second.number = 2;
    second.password = "VT2026B";
    second.slot = "下午场";
    // Paper 2 swaps in 13 and 14 for 1 and 3 and drops question 11, and so has no 风景.bmp material
    // below.
    second.questions = {13, 2, 14, 4, 5, 6, 7, 8, 9, 10, 12};
    source.papers = {first, second};

    std::string notice = "各位同学：\r\n本周五下午进行计算机基础考试，请提前十分钟到达考场。\r\n";
    // Each material names its paper and question: paper 1 gets files for 10, 11 and 12, and paper
    // 2 gets files for 10 and 12.
    source.materials = {
        PlainMaterial(1, 1, 10, "通知.txt", notice, true),
        PlainMaterial(2, 1, 11, "风景.bmp", Landscape(), true),
        ArchiveMaterial(3, 1, 12),
        PlainMaterial(4, 2, 10, "通知.txt", notice, true),
        ArchiveMaterial(5, 2, 12),
    };

    // required and optional repeat the 6 and 3 of the exam settings above.
    source.draw.present = true;
    source.draw.preferNew = true;
    source.draw.required = 6;
    source.draw.optional = 3;
    source.draw.slotModules = {1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5};
    source.draw.points = {{1, "B1"}, {2, "H1"}, {2, "S1"}, {3, "V1"}};

    source.examinees = {
        {0, "2026010101", "张三"},
        {0, "2026010102", "李四"},
        {0, "2026010103", "王五"},
        {0, "2026010104", "赵六"},
    };
    return source;
}

}  // namespace vantrel::prepare

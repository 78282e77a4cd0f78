#pragma once

#include <string>

namespace vantrel::answer {

// One question of the examinee's paper as the answer window keeps it in memory: the question table holds
// one entry per Tresults row, in fiid order (entry fiid - 1), so that switching questions needs no paper
// bank.
struct PaperEntry {
    int Q_no = 0;
    int Fitype = 0;         // 0 required, 1 optional, 2 operation
    std::string Sbtype_no;  // question type code ("01" multiple choice ... "20" operation)
    std::string Q_txt;      // deciphered question text
    std::string Sel_list;   // deciphered option texts with their separators
    int Fino = 0;           // blanks of a fill-in question
    std::string haveimage;  // "1" when the question has a picture (WorkDir/<Q_no>.bmp)
    std::string LoadError;  // why the question could not be loaded (not in the paper bank, picture not
                            // writable); empty for a question that can be answered
};

}  // namespace vantrel::answer

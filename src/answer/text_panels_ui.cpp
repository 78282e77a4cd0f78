// The fill-in, short-answer, typing-test and operation panels of the answer window. Text answers are
// stored at every change, keystroke by keystroke; the typing test counts its time down and takes typed
// text only.

#include "answer/answer_controls_ui.h"
#include "answer/answer_formats.h"
#include "answer/answer_store.h"
#include "answer/exam_main.h"
#include "answer/question_captions.h"
#include "answer/typing_countdown.h"

namespace vantrel::answer {

namespace {

constexpr int BlankMaxLength = 255;
constexpr int BlankPitch = 50;

}  // namespace

// One box per blank with its label; a question with many blanks scrolls.
void Texam_form::showblanks() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Blanks)));
    for (int i = 0; i < CurrentBlankCount; ++i) {
        auto* box = new AnswerMemo(AnswerArea, BlankMaxLength);
        box->setGeometry(80, 10 + BlankPitch * i, 305, 50);
        auto* label = new QLabel(QStringLiteral("第 %1 空：").arg(i + 1), AnswerArea);
        label->setFont(SongFont(13));
        label->setGeometry(10, 15 + BlankPitch * i, 70, 20);
        connect(box, &AnswerMemo::edited, this, [this, i] { Guarded([=, this] { saveblanks(i); }); });
        BlankBoxes.push_back(box);
        BlankLabels.push_back(label);
    }

    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    // Pieces beyond the question's blanks have no box and are not shown.
    const std::vector<std::string> pieces = SplitBlanks(row.answer.value_or(std::string()));
    for (std::size_t i = 0; i < BlankBoxes.size(); ++i) {
        if (i < pieces.size()) {
            BlankBoxes[i]->SetTextQuietly(QString::fromStdString(pieces[i]));
        }
        BlankBoxes[i]->show();
        BlankLabels[i]->show();
    }
}

void Texam_form::saveblanks(int blank) {
    context_.session.TheoryDirty = true;
    std::vector<std::string> texts;
    texts.reserve(BlankBoxes.size());
    for (const AnswerMemo* box : BlankBoxes) {
        texts.push_back(box->text().toStdString());
    }
    const std::optional<std::string> answer = BlanksAnswer(texts);
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    if (!row.answered && !mayansweroptional()) {
        BlankBoxes[static_cast<std::size_t>(blank)]->SetTextQuietly(QString());
        RefuseOptional();
        return;
    }
    Stored([&] { return StoreAnswer(*Table1, CurrentQNo, answer); });
    countanswers();
}

void Texam_form::showshort() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Short)));
    AnswerBox = new AnswerMemo(AnswerArea);
    AnswerBox->setGeometry(20, 10, 690, 160);
    AnswerMemo* box = AnswerBox;
    connect(box, &AnswerMemo::edited, this, [this, box] { Guarded([=, this] { savetext(box); }); });

    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    AnswerBox->SetTextQuietly(QString::fromStdString(row.answer.value_or(std::string())));
    AnswerBox->show();
}

// The text to type at the left, the typing box at the right. Once the typing time is used up the box
// takes no more input, from the moment the question is shown.
void Texam_form::showtyping() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Typing)));
    TypingInput = new TypingBox(AnswerArea);
    TypingInput->setGeometry(370, 5, 340, 160);
    TypingSource = new SourceBox(AnswerArea, TypingInput);
    TypingSource->setGeometry(20, 5, 340, 160);
    AnswerMemo* box = TypingInput;
    connect(box, &AnswerMemo::edited, this, [this, box] { Guarded([=, this] { savetext(box); }); });

    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    TypingSource->SetTextQuietly(QString::fromStdString(CurrentText));
    TypingInput->SetTextQuietly(QString::fromStdString(row.answer.value_or(std::string())));
    TypingInput->moveCursor(QTextCursor::End);
    TypingInput->setEnabled(context_.session.TypingUseTime > 0);
    TypingSource->show();
    TypingInput->show();
}

void Texam_form::savetext(AnswerMemo* sender) {
    context_.session.TheoryDirty = true;
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    if (!row.answered && !mayansweroptional()) {
        if (PanelOf(CurrentType) == PanelKind::Typing) {
            Timer1->stop();
        }
        sender->SetTextQuietly(QString());
        RefuseOptional();
        return;
    }
    const AnswerMemo* answerBox = PanelOf(CurrentType) == PanelKind::Typing ? TypingInput : AnswerBox;
    const std::string text = answerBox != nullptr ? answerBox->text().toStdString() : std::string();
    Stored([&] { return StoreTextAnswer(*Table1, CurrentQNo, text); });
    countanswers();
}

// The operation question's text only: the work is done in applications, guided by the viewer.
void Texam_form::showoperation() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Operation)));
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    tgMemo1->setPlainText(QString::fromStdString(CurrentText));
}

void Texam_form::Timer1Timer() {
    app::ExamSession& session = context_.session;
    if (session.TypingUseTime <= 0) {
        if (TypingInput != nullptr) {
            TypingInput->setEnabled(false);
        }
        Timer1->stop();
        return;
    }
    --session.TypingUseTime;
    tgMemo1->setPlainText(QString::fromStdString(TypingCountdownText(session.TypingUseTime)));
}

}  // namespace vantrel::answer

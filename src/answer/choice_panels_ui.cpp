// The single choice, multiple choice and true/false panels of the answer window. Every change of the
// examinee's choice is stored at once; a double click on a single-choice option or a true/false answer
// withdraws the answer.

#include "answer/answer_controls_ui.h"
#include "answer/answer_formats.h"
#include "answer/answer_store.h"
#include "answer/exam_main.h"
#include "answer/question_captions.h"

namespace vantrel::answer {

namespace {

// OptionTop(0) is 10 and OptionTop(2) is 110. The buttons sit 5 pixels below their option texts.
constexpr int OptionPitch = 50;  // every option takes one 50-pixel row
constexpr int FirstOptionTop = 10;

int OptionTop(std::size_t option) {
    return FirstOptionTop + OptionPitch * static_cast<int>(option);
}

// Letters of the options, as the examinee reads them ("A", "B", ... "Z", then "AA").
QString OptionLetter(std::size_t option) {
    QString letter;
    // Bijective base 26: option 0 gives "A" and option 25 gives "Z". Option 26 gives n = 27, which
    // writes "A" and leaves n = 1, and that prepends another "A" to make "AA".
    for (std::size_t n = option + 1; n > 0; n = (n - 1) / 26) {
        letter.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
    }
    return letter;
}

// The buttons have no caption of their own, so assistive tools read this name, for example "B.
// text" for option 1.
QString OptionName(std::size_t option, const std::string& text) {
    return OptionLetter(option) + QStringLiteral(". ") + QString::fromStdString(text);
}

template <typename Button>
std::vector<bool> Ticked(const std::vector<Button*>& buttons) {
    std::vector<bool> ticked;
    ticked.reserve(buttons.size());
    for (const Button* button : buttons) {
        ticked.push_back(button->isChecked());
    }
    return ticked;
}

}  // namespace

// One read-only text per option, in option order; an option list longer than the area scrolls.
void Texam_form::BuildOptionTexts(const std::vector<std::string>& options) {
    // Memo i uses the same OptionTop as button i, so each text lines up with its button. The text
    // is set quietly because showing it changes no answer.
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* memo = new AnswerMemo(AnswerArea);
        memo->setGeometry(35, OptionTop(i), 350, 50);
        memo->setReadOnly(true);
        memo->SetTextQuietly(QString::fromStdString(options[i]));
        memo->show();
        OptionMemos.push_back(memo);
    }
}

std::vector<bool> Texam_form::TickedRadios() const {
    return Ticked(OptionRadios);
}

void Texam_form::showsingle() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Single)));
    const std::vector<std::string> options = SplitOptions(CurrentOptions);
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* radio = new OptionRadioButton(AnswerArea);
        radio->setGeometry(10, OptionTop(i) + 5, 20, 20);
        radio->setAccessibleName(OptionName(i, options[i]));
        const int option = static_cast<int>(i);
        // Every change of the button's state by the examinee (mouse, keyboard, an assistive tool's
        // toggle) arrives here; the program's own changes are made quietly.
        connect(radio, &QRadioButton::toggled, this, [this, option](bool ticked) {
            Guarded([=, this] { ticked ? selectsingle(option) : giveupsingle(); });
        });
        // A double click withdraws the whole answer, whichever option is ticked.
        connect(radio, &OptionRadioButton::doubleClicked, this,
                [this] { Guarded([this] { giveupsingle(); }); });
        OptionRadios.push_back(radio);
    }
    BuildOptionTexts(options);

    // The stored ticks are applied only after every button exists and is connected. They are set
    // quietly, so showing a question does not store it again.
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    for (std::size_t i = 0; i < OptionRadios.size(); ++i) {
        // A stored "0100" ticks only button 1. A Null answer, or a string shorter than the option
        // list, leaves the remaining buttons unticked.
        SetTickedQuietly(OptionRadios[i], row.answer && TickedIn(*row.answer, i));
        OptionRadios[i]->show();
    }
}

// Ticking an option unticks the others.
void Texam_form::selectsingle(int option) {
    for (std::size_t i = 0; i < OptionRadios.size(); ++i) {
        // The other buttons are unticked quietly, so their toggled(false) does not reach
        // giveupsingle and withdraw the answer just given.
        SetTickedQuietly(OptionRadios[i], static_cast<int>(i) == option);
    }
    savesingle(true);
}

void Texam_form::giveupsingle() {
    for (OptionRadioButton* radio : OptionRadios) {
        SetTickedQuietly(radio, false);
    }
    savesingle(false);
}

void Texam_form::savesingle(bool select) {
    // TheoryDirty is set first, even for a tick that is then refused, so the theory answers are
    // backed up at the next hand-over to the operation viewer.
    context_.session.TheoryDirty = true;
    const std::optional<std::string> answer = ChoiceAnswer(TickedRadios());
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    // Only the start of an answer is checked: changing the option of an optional question already
    // answered passes, because its row is already answered. When refused, giveupsingle unticks
    // everything and stores the question as unanswered before the message appears.
    if (select && !row.answered && !mayansweroptional()) {
        giveupsingle();
        RefuseOptional();
        return;
    }
    Stored([&] { return StoreAnswer(*Table1, CurrentQNo, answer); });
    // countanswers recounts from the database after each store, so the next optional-limit check
    // already sees this answer.
    countanswers();
    FocusList();
}

void Texam_form::showmulti() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Multi)));
    const std::vector<std::string> options = SplitOptions(CurrentOptions);
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* box = new QCheckBox(AnswerArea);
        box->setGeometry(10, OptionTop(i) + 5, 20, 20);
        box->setAccessibleName(OptionName(i, options[i]));
        const int option = static_cast<int>(i);
        connect(box, &QCheckBox::toggled, this,
                [this, option] { Guarded([=, this] { savemulti(option); }); });
        OptionChecks.push_back(box);
    }
    BuildOptionTexts(options);

    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    for (std::size_t i = 0; i < OptionChecks.size(); ++i) {
        SetTickedQuietly(OptionChecks[i], row.answer && TickedIn(*row.answer, i));
        OptionChecks[i]->show();
    }
}

// option is the index of the toggled box and is needed only to undo a refused tick.
void Texam_form::savemulti(int option) {
    context_.session.TheoryDirty = true;
    const std::optional<std::string> answer = ChoiceAnswer(Ticked(OptionChecks));
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    // Any tick or untick on an unanswered question goes through the limit. A refused change is
    // undone quietly and nothing is stored.
    if (!row.answered && !mayansweroptional()) {
        SetTickedQuietly(OptionChecks[static_cast<std::size_t>(option)], false);
        RefuseOptional();
        return;
    }
    Stored([&] { return StoreAnswer(*Table1, CurrentQNo, answer); });
    countanswers();
    FocusList();
}

void Texam_form::showjudge() {
    Label3->setText(QString::fromStdString(TypeCaption(PanelKind::Judge)));
    const QString captions[] = {QStringLiteral("正确"), QStringLiteral("错误")};
    const int lefts[] = {20, 100};
    // Button 0 is "正确" and button 1 is "错误". A stored "10" ticks 正确 and "01" ticks 错误, the same
    // format as a two-option choice.
    for (int i = 0; i < 2; ++i) {
        auto* radio = new OptionRadioButton(AnswerArea, captions[i]);
        radio->setFont(SongFont(13, true));
        radio->move(lefts[i], 24);
        radio->resize(radio->sizeHint());
        radio->setAccessibleName(captions[i]);
        connect(radio, &QRadioButton::toggled, this,
                [this, i](bool ticked) { Guarded([=, this] { ticked ? selectjudge(i) : giveupjudge(i); }); });
        connect(radio, &OptionRadioButton::doubleClicked, this,
                [this, i] { Guarded([=, this] { giveupjudge(i); }); });
        radio->show();
        OptionRadios.push_back(radio);
    }

    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    for (std::size_t i = 0; i < OptionRadios.size(); ++i) {
        SetTickedQuietly(OptionRadios[i], row.answer && TickedIn(*row.answer, i));
    }
}

void Texam_form::selectjudge(int button) {
    for (std::size_t i = 0; i < OptionRadios.size(); ++i) {
        SetTickedQuietly(OptionRadios[i], static_cast<int>(i) == button);
    }
    savejudge(true, button);
}

void Texam_form::giveupjudge(int button) {
    SetTickedQuietly(OptionRadios[static_cast<std::size_t>(button)], false);
    savejudge(false, button);
}

void Texam_form::savejudge(bool select, int button) {
    context_.session.TheoryDirty = true;
    const std::optional<std::string> answer = ChoiceAnswer(TickedRadios());
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    // When refused, giveupjudge unticks the button just ticked and stores the emptied answer
    // through savejudge(false), which skips this check.
    if (select && !row.answered && !mayansweroptional()) {
        giveupjudge(button);
        RefuseOptional();
        return;
    }
    Stored([&] { return StoreAnswer(*Table1, CurrentQNo, answer); });
    countanswers();
    FocusList();
}

}  // namespace vantrel::answer

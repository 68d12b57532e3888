/*
 * Builds a presentation from a sheet and keeps the current step of each chapter. Init() reads the
 * style from column A and the chapters from the columns beside it, starting afresh each time, so
 * CheckQuestions() has to run after it, to release steps whose question cannot be asked. Moving
 * then only changes a chapter's wtpStepInUse, and StepForward() is held back until the step's
 * question is answered. Faults are collected as texts and do not stop the program.
 */
#include "teaching/walkthrough.h"

#include "platform/services/pathresolve.h"
#include "platform/services/rounding.h"
#include "platform/workbook/workbook.h"

#include <QFileInfo>

namespace tessary {

namespace {

// Column A holds the font name, font style, text colour, font size and background in rows 1 to 5.
// The same rows carry the first steps in the other columns.
enum Column {
    ColStyle = 1,
    ColChapter = 2,
    ColTopic = 3,
    ColSlide = 4,
    ColHelp = 5,
    ColQuestion = 6
};

struct Named {
    const char* name;
    TColors colour;
};
constexpr Named kFontColours[] = {{"BLACK", Black}, {"WHITE", White},   {"YELLOW", Yellow},
                                  {"BLUE", Blue},   {"PURPLE", Purple}, {"RED", Red}};
// RED is missing here on purpose of the check in Init(): as a background it is reported as
// unknown.
constexpr Named kBackColours[] = {
    {"BLACK", Black}, {"WHITE", White}, {"YELLOW", Yellow}, {"BLUE", Blue}, {"PURPLE", Purple}};

// The comparison is exact, so callers pass the name in upper case. Null means that the name is not
// in the table.
template <std::size_t N> const Named* findColour(const Named (&table)[N], const QString& name) {
    for (const Named& n : table)
        if (name == QLatin1String(n.name))
            return &n;
    return nullptr;
}

} // namespace

// Red and any value outside the enum end at the last line. QColor ignores the alpha part of a
// QRgb, so these values come out opaque.
QColor textColour(TColors colour) {
    switch (colour) {
    case Black:
        return QColor(QRgb(0x000000));
    case White:
        return QColor(QRgb(0xFFFFFF));
    case Yellow:
        return QColor(QRgb(0xFFFF00));
    case Blue:
        return QColor(QRgb(0x0000FF));
    case Purple:
        return QColor(QRgb(0x800080));
    case Red:
        break;
    }
    return QColor(QRgb(0xFF0000));
}

// No colour is answered with itself, so a link stands out from the colour passed in.
QColor linkColour(TColors colour) {
    switch (colour) {
    case Black:
        return QColor(QRgb(0xFFFF00));
    case Yellow:
    case Purple:
        return QColor(QRgb(0x0000FF));
    case Blue:
        return QColor(QRgb(0xFF00FF));
    case Red:
    case White:
        break;
    }
    return QColor(QRgb(0x008000));
}

// Red is no background and gives white; the other colours are the same as for text.
QColor backColour(TColors colour) {
    return colour == Red ? QColor(QRgb(0xFFFFFF)) : textColour(colour);
}

void TWalkThroughGroup::problem(int row, const QString& text) {
    FProblems << QStringLiteral("%1, row %2: %3").arg(FSheetName).arg(row).arg(text);
}

void TWalkThroughGroup::Init(const wb::Sheet& s, const QString& sheetName, const QString& walkRoot,
                             const QString& helpRoot) {
    FSheetName = sheetName;
    FProblems.clear();
    wtgroup.clear();
    FStyle = {};
    // A1 serves twice: as typed it is the title, in upper case the font name.
    FTitle = s.text(1, ColStyle);
    FStyle.WTG_FontName = FTitle.toUpper();
    FStyle.WTG_FontStyle = s.text(2, ColStyle).toUpper();
    if (!FStyle.WTG_FontStyle.isEmpty() && FStyle.WTG_FontStyle != u"BOLD" &&
        FStyle.WTG_FontStyle != u"ITALIC" && FStyle.WTG_FontStyle != u"BOLDITALIC")
        problem(2, QStringLiteral("the font style \"%1\" is not BOLD, ITALIC or BOLDITALIC; the "
                                  "window's own style is kept")
                       .arg(s.text(2, ColStyle)));
    const QString fontColour = s.text(3, ColStyle).toUpper();
    if (const Named* c = findColour(kFontColours, fontColour))
        FStyle.WTG_FontColor = c->colour;
    else if (!fontColour.isEmpty())
        problem(3, QStringLiteral("the text colour \"%1\" is not BLACK, WHITE, YELLOW, BLUE, "
                                  "PURPLE or RED; red is used")
                       .arg(s.text(3, ColStyle)));
    FStyle.WTG_FontSize = s.text(4, ColStyle).trimmed();
    bool sizeOk = false;
    // The comma lets toInt() set sizeOk before it is tested. "12.5" and "12pt" fail and the size
    // is emptied, so what remains is either empty or a whole number.
    if (!FStyle.WTG_FontSize.isEmpty() && (FStyle.WTG_FontSize.toInt(&sizeOk), !sizeOk)) {
        problem(4, QStringLiteral("the font size \"%1\" is not a whole number of points")
                       .arg(FStyle.WTG_FontSize));
        FStyle.WTG_FontSize.clear();
    }
    const QString back = s.text(5, ColStyle).toUpper();
    if (const Named* c = findColour(kBackColours, back)) {
        FStyle.WTG_BackColor = c->colour;
        // Tells a chosen background from none; an unknown name does not set it.
        FStyle.BackColorSet = true;
    } else if (!back.isEmpty()) {
        problem(5, QStringLiteral("the background colour \"%1\" is not BLACK, WHITE, YELLOW, "
                                  "BLUE or PURPLE; white is used")
                       .arg(s.text(5, ColStyle)));
    }

    const int last = s.lastRow();
    // The style and its problems are already recorded at this point. A sheet without used rows
    // returns without a problem.
    if (FTitle.isEmpty() || s.text(1, ColChapter).isEmpty()) {
        if (last > 0)
            problem(1, QStringLiteral("the presentation needs a font name in A1 and the first "
                                      "chapter's title in B1; it has no chapters"));
        return;
    }
    int row = 1;
    // A title in column B opens a chapter, and its row is also the first step, hence the test for
    // `start`. With titles in B1 and B4 and topics in C1 to C5, the chapters get rows 1 to 3 and 4
    // to 5. A row with both columns empty ends the reading, whatever lies below.
    while (row <= last && !s.text(row, ColChapter).isEmpty()) {
        TWalkThrough chapter;
        chapter.FwtsTitle = s.text(row, ColChapter);
        const int start = row;
        while (row <= last && !s.text(row, ColTopic).isEmpty() &&
               (row == start || s.text(row, ColChapter).isEmpty())) {
            TWalkThroughStep step;
            step.Row = row;
            step.wtstTopic = s.text(row, ColTopic);
            step.wtstTextFile = resolveInFolder(walkRoot, s.text(row, ColSlide));
            step.wtstHelpFile = resolveInFolder(helpRoot, s.text(row, ColHelp));
            step.wtstQuestionNumber = roundHalfEven(s.number(row, ColQuestion));
            // Number 0 means no question, so the step counts as done from the start.
            step.wtstQuestionDone = step.wtstQuestionNumber == 0;
            // The step is kept even when its slide is missing. isFile() also refuses a folder.
            if (s.text(row, ColSlide).isEmpty() || !QFileInfo(step.wtstTextFile).isFile())
                problem(row, QStringLiteral("the slide \"%1\" cannot be found in %2")
                                 .arg(s.text(row, ColSlide), walkRoot));
            chapter.wtsStep.push_back(step);
            ++row;
        }
        if (chapter.wtsStep.empty()) {
            // A chapter needs a step; reading ends here as it does at an empty row.
            problem(start, QStringLiteral("the chapter \"%1\" has no steps (column C is empty); "
                                          "the presentation ends before it")
                               .arg(chapter.FwtsTitle));
            // `row` has not moved, so going on would read the same title forever. Leaving before
            // the push_back also keeps each stored chapter at one step or more, as CurrentStep()
            // needs.
            break;
        }
        wtgroup.push_back(std::move(chapter));
    }
}

// `canAsk` must be set, as it is called without a test. The problems are added to those of Init()
// and carry the sheet name given here.
void TWalkThroughGroup::CheckQuestions(const std::function<bool(int)>& canAsk,
                                       const QString& sheetName) {
    FSheetName = sheetName;
    for (TWalkThrough& chapter : wtgroup)
        for (TWalkThroughStep& step : chapter.wtsStep)
            if (!step.wtstQuestionDone && !canAsk(step.wtstQuestionNumber)) {
                problem(step.Row, QStringLiteral("question %1 does not exist or cannot be "
                                                 "answered; the step does not wait for it")
                                      .arg(step.wtstQuestionNumber));
                // Only the flag changes. The question number stays, so AnyQuestion() still counts
                // this step.
                step.wtstQuestionDone = true;
            }
}

bool TWalkThroughGroup::AnyQuestion() const {
    for (const TWalkThrough& chapter : wtgroup)
        for (const TWalkThroughStep& step : chapter.wtsStep)
            if (step.wtstQuestionNumber != 0)
                return true;
    return false;
}

// The range check for the methods below: a chapter outside the list gives null, which they treat
// as nothing to show and nowhere to move.
TWalkThrough* TWalkThroughGroup::at(int chapter) {
    return chapter >= 0 && chapter < ChapterCount() ? &wtgroup[std::size_t(chapter)] : nullptr;
}
const TWalkThrough* TWalkThroughGroup::at(int chapter) const {
    return chapter >= 0 && chapter < ChapterCount() ? &wtgroup[std::size_t(chapter)] : nullptr;
}

const TWalkThroughStep* TWalkThroughGroup::CurrentStep(int chapter) const {
    const TWalkThrough* c = at(chapter);
    return c ? &c->wtsStep.at(std::size_t(c->wtpStepInUse)) : nullptr;
}

// A chapter that does not exist is both at its first and at its last step.
bool TWalkThroughGroup::AtLast(int chapter) const {
    const TWalkThrough* c = at(chapter);
    return c == nullptr || c->wtpStepInUse + 1 >= static_cast<int>(c->wtsStep.size());
}

bool TWalkThroughGroup::AtFirst(int chapter) const {
    const TWalkThrough* c = at(chapter);
    return c == nullptr || c->wtpStepInUse == 0;
}

bool TWalkThroughGroup::StepForward(int chapter, const std::function<bool(int)>& ask) {
    TWalkThrough* c = at(chapter);
    // Tested before asking, so the question of a chapter's last step is not asked here;
    // AskNextQuestion() still finds its chapter.
    if (c == nullptr || AtLast(chapter))
        return false;
    TWalkThroughStep& step = c->wtsStep[std::size_t(c->wtpStepInUse)];
    // The answer is remembered, so stepping back and forward again does not repeat the question.
    // Without an `ask` function an open question blocks the step.
    if (!step.wtstQuestionDone)
        step.wtstQuestionDone = ask && ask(step.wtstQuestionNumber);
    if (!step.wtstQuestionDone)
        return false;
    ++c->wtpStepInUse;
    return true;
}

// Going back asks nothing and leaves the answered questions as they are.
bool TWalkThroughGroup::StepBackward(int chapter) {
    TWalkThrough* c = at(chapter);
    if (c == nullptr || c->wtpStepInUse == 0)
        return false;
    --c->wtpStepInUse;
    return true;
}

// Only the position is reset; a chapter left in the middle keeps its place.
void TWalkThroughGroup::PutAtFirstIfAtLast(int chapter) {
    if (TWalkThrough* c = at(chapter); c && AtLast(chapter))
        c->wtpStepInUse = 0;
}

// Returns the index of the first chapter with an open question, not the question's number; -1 when
// none is open.
int TWalkThroughGroup::AskNextQuestion() const {
    for (int chapter = 0; chapter < ChapterCount(); ++chapter)
        for (const TWalkThroughStep& step : wtgroup[std::size_t(chapter)].wtsStep)
            if (!step.wtstQuestionDone)
                return chapter;
    return -1;
}

} // namespace tessary

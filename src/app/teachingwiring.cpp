#include "app/teachingwiring.h"

#include "app/ui/master.h"
#include "logging/resultsbook.h"
#include "platform/services/messages.h"
#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"
#include "rig/rigcfg.h"
#include "teaching/qalist.h"
#include "teaching/wtgform.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace tessary {

TeachingWindows::TeachingWindows() = default;
TeachingWindows::~TeachingWindows() = default;

void wireQuizResults(TMaster& master, TResultsBook& results) {
    results.onScoreWritten = [&master] { master.QuestionsAnswered(); };
    QObject::connect(&master, &TMaster::lecturerModeEntered, &results,
                     [&results] { results.WriteCell(); });
}

namespace {

// The presentation sheet read into its model; an unreadable sheet gives no chapters.
TWalkThroughGroup readPresentation(TRigConfig& config) {
    TWalkThroughGroup model;
    wb::Workbook book;
    const wb::ReadResult read = wb::readWorkbook(config.WTG_Spreadsheet, book);
    if (!read.ok || book.sheetCount() < 1) {
        showError(QStringLiteral("The presentation cannot be shown: ") + read.error);
        return model;
    }
    model.Init(book.sheet(1), QFileInfo(config.WTG_Spreadsheet).fileName(), config.WalkThroughRoot,
               config.HelpFileRoot);
    return model;
}

// Shows the presentation's document window in front of the others.
void bringForward(TMaster& master, QWidget* form) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        sub->showMaximized();
        master.mdiArea()->setActiveSubWindow(sub);
    }
}

} // namespace

void createPresentation(TMaster& master, TRigConfig& config, TResultsBook& results,
                        TeachingWindows& windows) {
    windows.Questions = std::make_unique<TQuestionList>(&results, &master);
    TQuestionList& questions = *windows.Questions;
    questions.Set_List(config.QA_Spreadsheet);
    questions.setHintHandler([&master](const QString& hint) { master.ShowHint(hint); });

    TWalkThroughGroup model = readPresentation(config);
    model.CheckQuestions([&questions](int n) { return questions.CanAsk(n); },
                         QFileInfo(config.WTG_Spreadsheet).fileName());
    if (!model.Problems().isEmpty())
        showWarning(QStringLiteral("Parts of the presentation sheet cannot be used:\r") +
                    model.Problems().join(u'\r'));
    if (model.AnyQuestion())
        master.EnableUnhideButton = true;

    auto* form = new TWalkThroughGroupForm(std::move(model), config.Reg.get());
    windows.Presentation = form;
    form->askQuestion = [&questions](int n) { return questions.AskQuestion(n); };
    form->executeMore = [&master, &config](const QString& file, const QString& topic) {
        master.ShowHelpRequest(config.ExecuteMore(file, topic));
    };
    QObject::connect(form, &TWalkThroughGroupForm::slideChanged, &master, [&master, form] {
        master.Chapter = form->ChapterTitle();
        master.SlideNumber = form->SlideNumber();
        master.NumberOfSlides = form->NumberOfSlides();
        master.UpdateStatusBar();
    });
    master.addChild(form, TMaster::FormPresentation)->showMinimized();
    master.setCommandHandler(Cmd::Unhide, [&master, form] {
        if (form->AskNextQuestion())
            bringForward(master, form);
    });
}

void showPresentationAtStart(TMaster& master, const TeachingWindows& windows) {
    if (TWalkThroughGroupForm* form = windows.Presentation; form && form->ShowAtStartup())
        bringForward(master, form);
}

} // namespace tessary

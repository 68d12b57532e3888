#pragma once
// TResultsBook: the results workbook without a window. One sheet per run, one row per
// sample; the layout comes from the rig's run sheet, whose row 2 is the live sample row the
// sources write. It saves, opens, journals every unsaved sample and takes oscilloscope
// captures. The results table (TTableForm) shows it and follows its signals.

#include "logging/journal.h"
#include "logging/scopeimport.h"
#include "platform/workbook/f1book.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {

class TKwSource;
template <class T> class TKwList;

// The quiz score: hints used plus a hundredth per wrong answer (at most 1); 0.001 when no
// hint was used.
double quizScore(int hintsUsed, int wrongAnswers);

class TResultsBook : public QObject {
    Q_OBJECT
public:
    explicit TResultsBook(QObject* parent = nullptr);
    ~TResultsBook() override;

    // Hooks to the rest of the program; any may be left unset.
    std::function<void()> onStopRun;       // a sampling run must stop
    std::function<void()> onSheetsChanged; // sheets added, removed, loaded or renamed
    // The sheet that takes the next samples is a fresh one (cleared, the newest deleted, a
    // workbook opened): the next sample is number 1 again.
    std::function<void()> onFreshSheet;
    // The sheet-name dialog: false when cancelled. Unset: a text prompt of the message seam.
    std::function<bool(QString& name)> askSheetName;
    // A capture was written: the logger and the graph take over its sample count.
    std::function<void(int samples)> onScopeData;
    // The same capture for the graph: its sheet, the channels' columns (0: none) and the
    // milliseconds per sample. Runs before onScopeData.
    std::function<void(int sheet, int columnOne, double msPerSample, int columnTwo)> onScopeGraph;

    // The run sheet (the live row's workbook), loaded by Initialise().
    TF1Book& RunBook() { return m_run; }
    wb::Workbook& results() { return m_results; }
    const wb::Workbook& results() const { return m_results; }

    QString Print_Header;
    QString current_filename;
    int current_filetype = 1;
    QString current_extension;
    int RunNo = 0;
    int FNumberLastScanSamples = 0;

    // The quiz: hints used and wrong answers of the questions answered so far; once the
    // last question is answered (or the lecturer password given) the score is shown in
    // cell (2, 1) of every sheet and the hidden columns are revealed.
    int HintsUsed = 0;
    int QuestionCount = 0;
    int WrongAnswers = 0;
    bool QuestionsAreAnswered = false;
    double Score = 0.0;
    // Works out the score, writes it and sets QuestionsAreAnswered.
    void WriteCell();
    std::function<void()> onScoreWritten; // the unhide and lecturer commands end

    // The journal samples are also written to; none until set.
    void setJournal(std::unique_ptr<TJournal> journal);
    TJournal* journal() const { return m_journal.get(); }
    // Samples left by a run that ended without saving (a journal beside this one whose
    // instance has gone): offers to restore them (values only; nothing is sent to the
    // rig). True when rows were restored.
    bool RestoreJournal();
    // Makes the book what the journal describes: the file last saved or opened, its sheets
    // as they were on screen, and the unsaved samples. Returns what could not be given back,
    // one text each (an unreadable or changed file).
    QStringList RestoreFromJournal(const JournalContents& contents);
    // The unsaved samples are deliberately dropped (exit without saving).
    void DiscardJournal();
    // Rows of a capture not yet in the journal (they go a chunk per event).
    bool captureJournalPending() const { return m_captureToJournal.has_value(); }

    bool Initialise(const QString& runSheetPath);
    bool SetupDemo(const QString& demoPath);
    void AddSheet();
    void WriteRow(const wb::Workbook& source, int n, int sourceRow);
    bool ClearData();
    // Deletes sheet `sheet` (0: the shown one) after asking when it holds unsaved samples.
    bool DeleteSheet(int sheet = 0);
    void FormatSheet(int sheet);
    void grow_grid(int sheet, int rows);

    // Open compares the opened workbook's columns with those of `shownSheet` (0: the shown one).
    bool Open(int shownSheet = 0);
    bool Save();
    bool SaveAs();
    // Renames sheet `sheet` (0: the shown one) as the sheet-name dialog says.
    bool ChangeSheetName(int sheet = 0);
    // The fin constant of rows 3..9 of the newest sheet into its column 18.
    void IterateFinConstants();
    // Writes a capture into the newest sheet: sample numbers, times in seconds and each
    // channel converted by its analogue input source. A newest sheet holding unsaved
    // samples is kept and a new one takes the capture. False, after an error box, when
    // some readings could not be written.
    bool GetScopeData(const TScopeCapture& capture, const TKwList<TKwSource>& sources);
    // Writes converted capture columns into the newest sheet from row 2 down, with the
    // sample numbers and times, formats and shows it, and hands the sample count on.
    void WriteCapture(const ScopeImport& scope);

    QString GetColumnFormat(int column) const;
    QString GetColumnTitle(int column) const;
    double GetCellValue(int sheet, int sample, int column) const;
    // The last row of sheet `sheet` (0: the shown one).
    int GetRowCount(int sheet = 0) const;
    int GetSheetCount() const { return m_results.sheetCount(); }
    // The sheet a user last had shown (the newest one added, opened or restored).
    int ShownSheet() const { return m_shown; }
    void ShowSheet(int sheet);

    bool SheetUnsaved(int sheet) const;
    bool AnyUnsaved() const;

    // The save dialog's filters (position = file type code - 1).
    static QStringList SaveFilters();
    // The name a file is saved under with the filter of type `code` (1-based).
    static QString SaveFileName(const QString& name, int code);

Q_SIGNALS:
    // For the views: what changed, right when it changed.
    void sheetsReset();            // every sheet may be new
    void sheetInserted(int sheet); // a sheet at this position
    void sheetRemoved(int sheet);  // the sheet at this position went
    void sheetRenamed(int sheet);
    void sheetFormatted(int sheet); // headings, widths, styles
    void sheetResized(int sheet);   // its row count
    void rowsChanged(int sheet, int firstRow, int lastRow);
    void sheetShown(int sheet);
    // current_filename changed (saved as, opened, started again or restored).
    void fileNamed();
    // A save or an open failed (before its message): the view beeps.
    void failed();

private:
    int runColumns() const;
    const wb::Sheet& runSheet() const { return m_run.book().sheet(1); }
    int sheetOrShown(int sheet) const { return sheet == 0 ? m_shown : sheet; }
    void resetSheets();
    void freshBook();
    void markAllSaved();
    bool writeFile(const QString& path, int code);
    void loadedWorkbook(wb::Workbook&& book, const QString& path, int type);
    void rewriteJournal();
    void startJournal();
    void journalRows(int sheet, int first, int last);
    void journalCapture(int sheet, int first, int last);
    void flushCaptureJournal();
    void journalCaptureChunk();
    void appendJournalRows(int sheet, int first, int last);
    void discardJournal();
    void journalSheet(int sheet);
    void journalFailed(const QString& error);
    void addJournalRows(JournalLines& lines, int sheet, int first, int last) const;
    JournalHead journalHead() const;
    void fileOnDisk(const QString& path, int type);
    void rowChanged(int sheet, int row);
    void nameFile(const QString& path);
    QString sheetNameProblem(const QString& name, int sheet) const;

    TF1Book m_run;
    wb::Workbook m_results;
    int m_shown = 0;
    std::vector<bool> m_unsaved; // per sheet position
    // Per sheet position: where it is in the file last saved or opened (0: added since) and
    // the last row of it that file holds as shown; the journal needs only the rows after.
    struct FileSheet {
        int sheet = 0;
        int rows = 0;
    };
    std::vector<FileSheet> m_fileSheets;
    JournalBase m_fileOnDisk; // that file, as it was then
    std::unique_ptr<TJournal> m_journal;
    bool m_journalWarned = false; // one warning until the journal works again
    struct RowsToJournal {
        int sheet, first, last;
    };
    std::optional<RowsToJournal> m_captureToJournal; // written a chunk per event
    QTimer m_captureJournalTimer;
};

} // namespace tessary

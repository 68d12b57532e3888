#include "logging/resultsbook.h"

#include "logging/finconstant.h"
#include "logging/journal.h"
#include "platform/services/messages.h"
#include "sources/analogue.h"
#include "sources/kwlist.h"

#include <QFileInfo>
#include <QTimer>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

const QColor kTitleColour(236, 233, 216); // 14215660 as a Windows colour
constexpr int kSpareRows = 10;
// A capture's rows journaled per event: a few milliseconds of encoding and one sync.
constexpr int kJournalChunkRows = 1024;

struct FileTypeInfo {
    const char16_t* filter;
    const char16_t* extension;
};
// Position = file type code - 1.
constexpr FileTypeInfo kFileTypes[] = {
    {u"Formula One 2.x file (*.vts)", u".vts"},    {u"Excel 4.0 file (*.xls)", u".xls"},
    {u"Tab-delimited text file (*.txt)", u".txt"}, {u"Excel 5.0 file (*.xls)", u".xls"},
    {u"Formula One 3.x file (*.vts)", u".vts"},    {u"Excel workbook (*.xlsx)", u".xlsx"},
};
constexpr int kFileTypeCount = static_cast<int>(std::size(kFileTypes));

// What File > Open reads (the engine tells the formats apart by their content).
const QStringList& openFilters() {
    static const QStringList filters = {
        u"Results files (*.vts *.xlsx *.ods *.xls *.xml *.txt *.tsv)"_s,
        u"Formula One Spreadsheet (*.vts)"_s,
        u"Excel workbook (*.xlsx)"_s,
        u"OpenDocument spreadsheet (*.ods)"_s,
        u"Excel 2003 XML spreadsheet (*.xls *.xml)"_s,
        u"Tab-delimited text (*.txt *.tsv)"_s,
        u"All files (*)"_s,
    };
    return filters;
}

QString oneLine(QString text) {
    text.replace(u"\r\n"_s, u" "_s).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.remove(QLatin1Char('\n'));
}

} // namespace

TResultsBook::TResultsBook(QObject* parent) : QObject(parent) {
    m_captureJournalTimer.setSingleShot(true);
    m_captureJournalTimer.setInterval(0);
    connect(&m_captureJournalTimer, &QTimer::timeout, this, &TResultsBook::journalCaptureChunk);
}

TResultsBook::~TResultsBook() = default;

void TResultsBook::setJournal(std::unique_ptr<TJournal> journal) {
    m_journal = std::move(journal);
}

void TResultsBook::nameFile(const QString& path) {
    current_filename = path;
    Q_EMIT fileNamed();
}

int TResultsBook::runColumns() const {
    return std::max(runSheet().maxCol(), 1);
}

void TResultsBook::ShowSheet(int sheet) {
    m_shown = sheet;
    m_results.setCurrentSheet(sheet);
    Q_EMIT sheetShown(sheet);
}

// The views start again from sheet 1, as a user would see it.
void TResultsBook::resetSheets() {
    m_shown = std::min(m_results.sheetCount(), 1);
    Q_EMIT sheetsReset();
}

// One fresh sheet made like the next run's, under the first run's name, nothing unsaved.
void TResultsBook::freshBook() {
    m_unsaved.assign(1, false);
    m_fileSheets.assign(1, {});
    resetSheets();
    AddSheet();
    m_results.deleteSheet(1);
    m_unsaved.assign(1, false);
    m_fileSheets.assign(1, {});
    resetSheets();
}

// --- building sheets ------------------------------------------------------------------

bool TResultsBook::Initialise(const QString& runSheetPath) {
    if (m_run.Read(runSheetPath) == 0) {
        showError(m_run.LastError());
        return false;
    }
    m_run.setAutoRecalc(true);
    m_run.setRow(2);
    m_results.clear();
    m_results.setAutoRecalc(true);
    current_filetype = 1;
    WrongAnswers = 0;
    RunNo = 0;
    freshBook();
    nameFile({});
    m_unsaved.assign(1, false);
    m_fileSheets.assign(1, {});
    m_fileOnDisk = {};
    discardJournal();
    if (onSheetsChanged)
        onSheetsChanged();
    return true;
}

void TResultsBook::AddSheet() {
    ++RunNo;
    const int index = m_results.sheetCount() + 1;
    QString name = u"Run "_s + QString::number(RunNo);
    // An opened workbook may already use the name: keep the sheet, mark it as a copy.
    while (m_results.findSheet(name) != 0)
        name += u"+"_s;
    wb::Sheet& s = m_results.insertSheet(index, name);
    const wb::Sheet& run = runSheet();
    const int cols = runColumns();
    s.setMaxCol(cols);
    s.setMaxRow(2);
    s.setHeadingHeight(run.headingHeight());
    for (int c = 1; c <= cols; ++c) {
        const QString heading = run.columnHeading(c);
        s.setText(1, c, oneLine(heading.isEmpty() ? run.text(1, c) : heading));
        s.setColumnWidth(c, run.columnWidth(c));
        s.setColumnHidden(c, run.columnHidden(c) && !QuestionsAreAnswered);
    }
    m_results.copyRange(m_run.book(), 1, wb::Range{3, 1, 3, cols}, index, 2, 1);
    m_unsaved.insert(m_unsaved.begin() + (index - 1), false);
    m_fileSheets.insert(m_fileSheets.begin() + (index - 1), FileSheet{});
    Q_EMIT sheetInserted(index);
    FormatSheet(index);
    grow_grid(index, 15);
    ShowSheet(index);
    journalSheet(index);
    if (onSheetsChanged)
        onSheetsChanged();
}

void TResultsBook::FormatSheet(int sheet) {
    wb::Sheet& s = m_results.sheet(sheet);
    wb::PrintSettings& print = s.printSettings();
    print.header = Print_Header + u" - "_s + s.name() + u" Results"_s;
    print.gridLines = true;
    print.rowColHeadings = false;
    print.landscape = true;
    print.scalePercent = 100;
    wb::CellStyle title;
    title.font = wb::Font{};
    title.hAlign = wb::HAlign::Center;
    title.wrap = true;
    title.fill = wb::Fill{1, kTitleColour, kTitleColour};
    const wb::BorderSide thin{wb::BorderStyle::Thin, Qt::black};
    title.borders = wb::Borders{thin, thin, thin, thin};
    const int cols = std::max(s.maxCol(), 1);
    s.setStyle(wb::Range{1, 1, 1, cols}, title);
    for (int c = 1; c <= cols; ++c)
        s.setText(1, c, oneLine(s.text(1, c)));
    s.setRowHeight(1, s.headingHeight());
    if (QuestionsAreAnswered)
        s.setNumber(2, 1, Score);
    Q_EMIT sheetFormatted(sheet);
}

double quizScore(int hintsUsed, int wrongAnswers) {
    // Without hints the wrong answers are not reflected.
    if (hintsUsed == 0)
        return 0.001;
    return hintsUsed + std::min(wrongAnswers / 100.0, 1.0);
}

void TResultsBook::WriteCell() {
    Score = quizScore(HintsUsed, WrongAnswers);
    QuestionsAreAnswered = true;
    m_run.book().sheet(1).setNumber(2, 1, Score);
    for (int sheet = 1; sheet <= m_results.sheetCount(); ++sheet) {
        wb::Sheet& s = m_results.sheet(sheet);
        for (int c = 1; c <= s.maxCol(); ++c)
            s.setColumnHidden(c, false);
        s.setNumber(2, 1, Score);
        Q_EMIT sheetFormatted(sheet);
        Q_EMIT rowsChanged(sheet, 2, 2);
    }
    if (onScoreWritten)
        onScoreWritten();
    if (onSheetsChanged)
        onSheetsChanged();
}

void TResultsBook::grow_grid(int sheet, int rows) {
    if (rows <= 0)
        return;
    wb::Sheet& s = m_results.sheet(sheet);
    const int r = s.maxRow();
    s.setMaxRow(r + rows);
    if (r >= 2)
        s.fillDown(wb::Range{r, 1, r + rows, std::max(s.maxCol(), 1)});
    Q_EMIT sheetResized(sheet);
}

void TResultsBook::WriteRow(const wb::Workbook& source, int n, int sourceRow) {
    const int newest = m_results.sheetCount();
    wb::Sheet& s = m_results.sheet(newest);
    const int row = n + 1;
    if (row + kSpareRows > s.maxRow())
        grow_grid(newest, row + kSpareRows - s.maxRow() + 1);
    const int cols = runColumns();
    m_results.copyRange(source, source.currentSheet(), wb::Range{sourceRow, 1, sourceRow, cols},
                        newest, row, 1);
    if (QuestionsAreAnswered)
        s.setNumber(2, 1, Score);
    m_unsaved.at(static_cast<std::size_t>(newest - 1)) = true;
    Q_EMIT rowsChanged(newest, row, row);
    journalRows(newest, row, row);
}

// --- clearing and deleting ------------------------------------------------------------

bool TResultsBook::AnyUnsaved() const {
    return std::find(m_unsaved.begin(), m_unsaved.end(), true) != m_unsaved.end();
}

bool TResultsBook::SheetUnsaved(int sheet) const {
    return sheet >= 1 && sheet <= static_cast<int>(m_unsaved.size()) &&
           m_unsaved[static_cast<std::size_t>(sheet - 1)];
}

bool TResultsBook::ClearData() {
    if (AnyUnsaved() &&
        ask(u"The current table data will be lost. Are you sure you wish to proceed?"_s,
            MessageButtons::OkCancel, MessageKind::Warning) != MessageAnswer::Ok)
        return false;
    if (onStopRun)
        onStopRun();
    // Every sheet but the newest goes; a fresh sheet then replaces the last one.
    while (m_results.sheetCount() > 1)
        m_results.deleteSheet(1);
    freshBook();
    discardJournal();
    if (onFreshSheet)
        onFreshSheet();
    if (onSheetsChanged)
        onSheetsChanged();
    return true;
}

bool TResultsBook::DeleteSheet(int sheet) {
    if (m_results.sheetCount() == 1)
        return ClearData();
    const int s = sheetOrShown(sheet);
    if (SheetUnsaved(s) && ask(u"This unsaved data will be lost. Do you wish to proceed?"_s,
                               MessageButtons::OkCancel, MessageKind::Warning) != MessageAnswer::Ok)
        return false;
    const bool newest = s == m_results.sheetCount();
    m_results.deleteSheet(s);
    m_unsaved.erase(m_unsaved.begin() + (s - 1));
    m_fileSheets.erase(m_fileSheets.begin() + (s - 1));
    m_shown = std::min(m_shown, m_results.sheetCount());
    Q_EMIT sheetRemoved(s);
    if (newest) {
        if (onStopRun)
            onStopRun();
        AddSheet();
        if (onFreshSheet)
            onFreshSheet();
    }
    rewriteJournal();
    if (onSheetsChanged)
        onSheetsChanged();
    return true;
}

// --- files ------------------------------------------------------------------------------

QStringList TResultsBook::SaveFilters() {
    QStringList filters;
    for (const FileTypeInfo& t : kFileTypes)
        filters << QString::fromUtf16(t.filter);
    return filters;
}

QString TResultsBook::SaveFileName(const QString& name, int code) {
    const QString ext =
        QString::fromUtf16(kFileTypes[std::clamp(code, 1, kFileTypeCount) - 1].extension);
    if (name.endsWith(ext, Qt::CaseInsensitive))
        return name;
    QString base = name;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
        std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (dot > slash && dot == base.size() - 4)
        base.truncate(dot);
    return base + ext;
}

void TResultsBook::markAllSaved() {
    std::fill(m_unsaved.begin(), m_unsaved.end(), false);
    discardJournal();
}

// The journal records which file the table came from, so that a restore starts from it.
void TResultsBook::fileOnDisk(const QString& path, int type) {
    const QFileInfo info(path);
    m_fileOnDisk = {info.absoluteFilePath(), type, info.size(),
                    info.lastModified().toMSecsSinceEpoch()};
    m_fileSheets.clear();
    for (int sn = 1; sn <= m_results.sheetCount(); ++sn)
        m_fileSheets.push_back({sn, m_results.sheet(sn).lastRow()});
}

// A failed save keeps the unsaved flags and the journal: the samples stay safe.
bool TResultsBook::writeFile(const QString& path, int code) {
    QString error;
    if (!wb::writeWorkbook(m_results, path, static_cast<wb::FileType>(code), &error)) {
        Q_EMIT failed();
        showError(u"Cannot save the results to "_s + path + u":\r"_s + error);
        return false;
    }
    fileOnDisk(path, code);
    markAllSaved();
    return true;
}

bool TResultsBook::Save() {
    if (current_filename.isEmpty())
        return SaveAs();
    return writeFile(current_filename, current_filetype);
}

bool TResultsBook::SaveAs() {
    FileDialogRequest req;
    req.mode = FileDialogRequest::Mode::Save;
    req.caption = QStringLiteral("Save Results");
    req.fileName = current_filename.isEmpty() ? QStringLiteral("Results.vts") : current_filename;
    req.filters = SaveFilters();
    req.selectedFilter = 4;
    const FileDialogResult res = messages().fileDialog(req);
    if (!res.accepted)
        return false;
    const int code = std::clamp(res.filter + 1, 1, kFileTypeCount);
    const QString path = SaveFileName(res.path, code);
    if (!writeFile(path, code))
        return false;
    nameFile(path);
    current_filetype = code;
    current_extension = QString::fromUtf16(kFileTypes[code - 1].extension);
    return true;
}

void TResultsBook::loadedWorkbook(wb::Workbook&& book, const QString& path, int type) {
    m_results = std::move(book);
    m_results.setAutoRecalc(true);
    nameFile(path);
    current_filetype = type;
    m_unsaved.assign(static_cast<std::size_t>(m_results.sheetCount()), false);
    fileOnDisk(path, type);
    resetSheets();
    for (int s = 1; s <= m_results.sheetCount(); ++s)
        FormatSheet(s);
    RunNo = m_results.sheetCount();
    discardJournal();
}

bool TResultsBook::Open(int shownSheet) {
    if (AnyUnsaved() && ask(u"The current unsaved results will be lost. Do you wish to continue?"_s,
                            MessageButtons::OkCancel, MessageKind::Warning) != MessageAnswer::Ok)
        return false;
    const int usedCols = m_results.sheet(sheetOrShown(shownSheet)).lastCol();
    FileDialogRequest req;
    req.caption = QStringLiteral("Open Results");
    req.filters = openFilters();
    const FileDialogResult res = messages().fileDialog(req);
    if (!res.accepted)
        return false;
    wb::Workbook book;
    const wb::ReadResult read = wb::readWorkbook(res.path, book);
    if (!read.ok) {
        Q_EMIT failed();
        showError(read.error);
        return false;
    }
    // Text and OpenDocument files are saved back as the default workbook type.
    const int code = static_cast<int>(read.type);
    loadedWorkbook(std::move(book), res.path, code >= 1 && code <= kFileTypeCount ? code : 1);
    if (m_results.sheet(1).lastCol() != usedCols)
        showWarning(
            u"The table you have imported may not have come from this version of the program. Some titles and text may be incorrect."_s);
    AddSheet();
    if (onFreshSheet)
        onFreshSheet();
    return true;
}

bool TResultsBook::SetupDemo(const QString& demoPath) {
    wb::Workbook book;
    const wb::ReadResult read = wb::readWorkbook(demoPath, book);
    if (!read.ok) {
        showError(u"Cannot find file "_s + demoPath);
        return false;
    }
    loadedWorkbook(std::move(book), demoPath, static_cast<int>(read.type));
    if (onFreshSheet)
        onFreshSheet();
    if (onSheetsChanged)
        onSheetsChanged();
    return true;
}

bool TResultsBook::ChangeSheetName(int sheet) {
    const int s = sheetOrShown(sheet);
    QString name = m_results.sheet(s).name();
    const bool ok = askSheetName
                        ? askSheetName(name)
                        : messages().askText(QStringLiteral("Sheet Name"),
                                             QStringLiteral("&Name for sheet:"), name, false);
    if (!ok)
        return false;
    name = name.trimmed();
    if (const QString problem = sheetNameProblem(name, s); !problem.isEmpty()) {
        showError(u"The sheet cannot be named \""_s + name + u"\": "_s + problem);
        return false;
    }
    m_results.renameSheet(s, name);
    Q_EMIT sheetRenamed(s);
    journalSheet(s);
    if (onSheetsChanged)
        onSheetsChanged();
    return true;
}

// Why `name` cannot be given to sheet `sheet`; empty when it can (the spreadsheet rules).
QString TResultsBook::sheetNameProblem(const QString& name, int sheet) const {
    static const QString forbidden = u"[]:*?/\\"_s;
    if (name.isEmpty())
        return u"a sheet needs a name."_s;
    if (name.size() > 31)
        return u"a sheet name has at most 31 characters."_s;
    for (const QChar c : name)
        if (forbidden.contains(c))
            return u"a sheet name cannot hold any of the characters [ ] : * ? / \\."_s;
    const int other = m_results.findSheet(name);
    if (other != 0 && other != sheet)
        return u"another sheet has that name."_s;
    return {};
}

// --- tools and queries ------------------------------------------------------------------

void TResultsBook::IterateFinConstants() {
    const int newest = m_results.sheetCount();
    wb::Sheet& s = m_results.sheet(newest);
    for (int row = 3; row <= 9; ++row) {
        s.clearCell(row, 18);
        if (const std::optional<double> m = finConstant(s.number(row, 3), s.number(row, 17)))
            s.setNumber(row, 18, *m);
        else
            s.setText(row, 18, QStringLiteral("no convergence"));
    }
    Q_EMIT rowsChanged(newest, 3, 9);
}

bool TResultsBook::GetScopeData(const TScopeCapture& capture, const TKwList<TKwSource>& sources) {
    const ScopeImport scope =
        convertScopeCapture(capture, [&sources](int channel) -> std::optional<ScopeInput> {
            const auto* source = sources.FindFirst<TKwAnalogueInputSource>(channel);
            if (source == nullptr)
                return std::nullopt;
            return ScopeInput{source->Column(), &source->Table()};
        });
    const QStringList& problems = scope.problems;
    if (scope.rows == 0) {
        showError(problems.join(u"\r"_s));
        return false;
    }

    if (SheetUnsaved(m_results.sheetCount()))
        AddSheet();
    WriteCapture(scope);
    if (!problems.isEmpty()) {
        showError(problems.join(u"\r"_s));
        return false;
    }
    return true;
}

void TResultsBook::WriteCapture(const ScopeImport& scope) {
    const int newest = m_results.sheetCount();
    wb::Sheet& s = m_results.sheet(newest);
    const int rows = scope.rows;
    if (rows + 1 + kSpareRows > s.maxRow())
        grow_grid(newest, rows + 1 + kSpareRows - s.maxRow());
    const double period = scope.periodS;
    for (int i = 0; i < rows; ++i) {
        s.setNumber(i + 2, 2, i + 1);
        s.setNumber(i + 2, 3, i * period);
    }
    std::vector<int> columns{2, 3};
    for (const ScopeColumn& c : scope.channels) {
        for (std::size_t i = 0; i < c.values.size(); ++i)
            s.setNumber(static_cast<int>(i) + 2, c.column, c.values[i]);
        columns.push_back(c.column);
    }
    FormatSheet(newest);
    for (const int col : columns) {
        wb::CellStyle style = s.style(2, col);
        style.hAlign = wb::HAlign::Center;
        style.numberFormat = QStringLiteral("0.000");
        s.setStyle(wb::Range{2, col, rows + 1, col}, style);
    }
    m_unsaved.at(static_cast<std::size_t>(newest - 1)) = true;
    Q_EMIT rowsChanged(newest, 2, rows + 1);
    journalCapture(newest, 2, rows + 1);
    FNumberLastScanSamples = rows;
    ShowSheet(newest);
    if (onScopeGraph)
        onScopeGraph(newest, columns.size() > 2 ? columns[2] : 0, period * 1000.0,
                     columns.size() > 3 ? columns[3] : 0);
    if (onScopeData)
        onScopeData(rows);
}

QString TResultsBook::GetColumnFormat(int column) const {
    const QString code = runSheet().numberFormat(2, column);
    return code.compare(u"General"_s, Qt::CaseInsensitive) == 0 ? QStringLiteral("0.0") : code;
}

QString TResultsBook::GetColumnTitle(int column) const {
    QString t = runSheet().text(1, column);
    if (const QString heading = runSheet().columnHeading(column); !heading.isEmpty())
        t = heading;
    return oneLine(t);
}

double TResultsBook::GetCellValue(int sheet, int sample, int column) const {
    const int index = sheet == 0 ? m_results.sheetCount() : sheet;
    if (index < 1 || index > m_results.sheetCount())
        return 0;
    const wb::Value v = m_results.sheet(index).value(sample + 1, column);
    return v.isEmpty() ? 999999999999.0 : v.toNumber();
}

int TResultsBook::GetRowCount(int sheet) const {
    return m_results.sheet(std::max(sheetOrShown(sheet), 1)).lastRow();
}

// --- journal ---------------------------------------------------------------------------

// Only the cells holding something are visited, and one entry serves every row: a capture
// journals thousands of rows at once. Rows with nothing stored are journaled empty.
void TResultsBook::addJournalRows(JournalLines& lines, int sheet, int first, int last) const {
    const wb::Sheet& s = m_results.sheet(sheet);
    const int cols = runColumns();
    JournalEntry e{sheet, first, std::vector<wb::Value>(static_cast<std::size_t>(cols))};
    lines.reserve(last - first + 1, cols);
    std::vector<std::size_t> stored; // the cells of the row being gathered
    const auto addRowsBefore = [&](int row) {
        for (; e.row < row; ++e.row) {
            lines.add(e);
            for (const std::size_t c : stored)
                e.cells[c] = wb::Value();
            stored.clear();
        }
    };
    s.forEachValue(
        [&](const wb::Sheet::CellInfo& cell) {
            addRowsBefore(cell.row);
            if (cell.col > cols)
                return;
            const auto c = static_cast<std::size_t>(cell.col - 1);
            e.cells[c] = cell.value;
            stored.push_back(c);
        },
        first, last);
    addRowsBefore(last + 1);
}

void TResultsBook::discardJournal() {
    m_captureToJournal.reset();
    if (m_journal)
        m_journal->discard();
}

JournalHead TResultsBook::journalHead() const {
    JournalHead head{m_fileOnDisk, RunNo, {}};
    for (int sn = 1; sn <= m_results.sheetCount(); ++sn)
        head.sheets.push_back(
            {m_fileSheets.at(static_cast<std::size_t>(sn - 1)).sheet, m_results.sheet(sn).name()});
    return head;
}

// Warned once; the journal is written anew with the next sample, so a disk that frees up
// gets every unsaved sample back into it.
void TResultsBook::journalFailed(const QString& error) {
    if (m_journalWarned)
        return;
    m_journalWarned = true;
    showWarning(u"The safety copy of the results could not be written:\r"_s + error);
}

// A row the saved file holds was written over: from it on, the file is no longer what is shown.
void TResultsBook::rowChanged(int sheet, int row) {
    int& rows = m_fileSheets.at(static_cast<std::size_t>(sheet - 1)).rows;
    rows = std::min(rows, row - 1);
}

// Rows first..last of `sheet` were written: they go into the journal in one write.
void TResultsBook::journalRows(int sheet, int first, int last) {
    rowChanged(sheet, first);
    flushCaptureJournal();
    appendJournalRows(sheet, first, last);
}

// A capture's thousands of rows go into the journal a chunk per event after the event that
// shows the capture, so that no event stays long; whatever writes the journal meanwhile
// writes the rest of them first.
void TResultsBook::journalCapture(int sheet, int first, int last) {
    rowChanged(sheet, first);
    flushCaptureJournal();
    m_captureToJournal = {sheet, first, last};
    m_captureJournalTimer.start();
}

void TResultsBook::journalCaptureChunk() {
    if (!m_captureToJournal)
        return;
    RowsToJournal& rows = *m_captureToJournal;
    const int sheet = rows.sheet;
    const int first = rows.first;
    const int last = std::min(rows.last, first + kJournalChunkRows - 1);
    if (last == rows.last) {
        m_captureToJournal.reset();
    } else {
        rows.first = last + 1;
        m_captureJournalTimer.start();
    }
    if (sheet > m_results.sheetCount() || !m_journal)
        return;
    if (m_journal->started())
        appendJournalRows(sheet, first, last);
    else
        startJournal(); // without the rows still waiting
}

void TResultsBook::flushCaptureJournal() {
    if (!m_captureToJournal)
        return;
    const auto [sheet, first, last] = *std::exchange(m_captureToJournal, std::nullopt);
    if (sheet <= m_results.sheetCount())
        appendJournalRows(sheet, first, last);
}

void TResultsBook::appendJournalRows(int sheet, int first, int last) {
    if (!m_journal)
        return;
    if (!m_journal->started()) {
        rewriteJournal();
        return;
    }
    JournalLines lines;
    addJournalRows(lines, sheet, first, last);
    QString error;
    if (m_journal->append(lines, &error))
        m_journalWarned = false;
    else
        journalFailed(error);
}

// A sheet was added or renamed while the journal holds samples.
void TResultsBook::journalSheet(int sheet) {
    flushCaptureJournal();
    if (!m_journal || !m_journal->started())
        return;
    QString error;
    const JournalSheet entry{m_fileSheets.at(static_cast<std::size_t>(sheet - 1)).sheet,
                             m_results.sheet(sheet).name()};
    if (!m_journal->appendSheet(sheet, entry, RunNo, &error))
        journalFailed(error);
}

// The journal is written anew from the table: its file, its sheets and the rows of every
// sheet still unsaved.
void TResultsBook::rewriteJournal() {
    m_captureToJournal.reset(); // its rows are among those written now
    startJournal();
}

// The journal begun from the table, but for the rows of a capture still waiting.
void TResultsBook::startJournal() {
    if (!m_journal)
        return;
    if (!AnyUnsaved()) {
        discardJournal();
        return;
    }
    JournalLines rows;
    for (int sn = 1; sn <= m_results.sheetCount(); ++sn) {
        if (!SheetUnsaved(sn))
            continue;
        const int saved = m_fileSheets.at(static_cast<std::size_t>(sn - 1)).rows;
        const int first = std::max(saved + 1, 2);
        // lastRow() walks every column: once per sheet, not per row (a capture of 8,192 rows
        // took seconds).
        const int last = m_results.sheet(sn).lastRow();
        if (m_captureToJournal && m_captureToJournal->sheet == sn) {
            addJournalRows(rows, sn, first, std::min(last, m_captureToJournal->first - 1));
            addJournalRows(rows, sn, std::max(first, m_captureToJournal->last + 1), last);
        } else {
            addJournalRows(rows, sn, first, last);
        }
    }
    QString error;
    if (m_journal->start(journalHead(), rows, &error))
        m_journalWarned = false;
    else
        journalFailed(error);
}

namespace {

// The reasons of the first few damaged lines, for a message.
QString damageText(const QString& kept, const QStringList& damaged) {
    QString text = u"The safety copy of the results "_s + kept + u" is damaged: "_s +
                   QString::number(damaged.size()) + u" of its records could not be used ("_s +
                   damaged.mid(0, 3).join(u"; "_s) + (damaged.size() > 3 ? u"; ...)."_s : u")."_s);
    return text;
}

} // namespace

bool TResultsBook::RestoreJournal() {
    if (!m_journal)
        return false;
    for (const auto& orphan : TJournal::orphans(m_journal->folder())) {
        const JournalContents contents = TJournal::read(orphan->path());
        if (contents.entries.empty()) {
            if (contents.damaged.isEmpty())
                orphan->discard();
            else
                showError(damageText(orphan->keepAsDamaged(), contents.damaged) +
                          u" Nothing could be restored from it."_s);
            continue;
        }
        if (ask(u"Tessary ended without saving "_s + QString::number(contents.entries.size()) +
                    u" results samples. Do you wish to restore them into the table?"_s,
                MessageButtons::YesNo) != MessageAnswer::Yes) {
            orphan->discard();
            continue;
        }
        QStringList problems = RestoreFromJournal(contents);
        if (contents.damaged.isEmpty())
            orphan->discard();
        else
            problems << damageText(orphan->keepAsDamaged(), contents.damaged) +
                            u" The other samples were restored."_s;
        if (!problems.isEmpty())
            showWarning(problems.join(u"\r"_s));
        return true;
    }
    return false;
}

QStringList TResultsBook::RestoreFromJournal(const JournalContents& contents) {
    QStringList problems;
    const JournalBase& base = contents.head.base;
    std::vector<JournalSheet> sheets = contents.head.sheets;
    if (sheets.empty()) { // the first format: as many new sheets as the samples need
        int needed = 1;
        for (const JournalEntry& e : contents.entries)
            needed = std::max(needed, e.sheet);
        for (int sn = 1; sn <= needed; ++sn)
            sheets.push_back({0, u"Run "_s + QString::number(sn)});
    }

    // The file the table was saved to or opened from, unless it has gone or changed since.
    bool fromFile = false;
    if (!base.path.isEmpty()) {
        wb::Workbook book;
        const QFileInfo info(base.path);
        const wb::ReadResult read = wb::readWorkbook(base.path, book);
        if (!read.ok)
            problems << u"The results saved before in "_s + base.path + u" could not be read ("_s +
                            read.error + u"); the unsaved samples are restored without them."_s;
        else if ((base.size >= 0 && info.size() != base.size) ||
                 (base.modifiedMs >= 0 &&
                  info.lastModified().toMSecsSinceEpoch() != base.modifiedMs))
            problems
                << base.path +
                       u" was changed after it was last saved here; the unsaved samples are restored without it."_s;
        else {
            loadedWorkbook(std::move(book), base.path, base.fileType);
            fromFile = true;
        }
    }

    // The sheets on screen: those of the file in the file's order, then the ones added
    // since. The sheets there before (the file's others, or a new table's empty one) go.
    const int before = m_results.sheetCount();
    std::vector<bool> keep(static_cast<std::size_t>(before), false);
    for (const JournalSheet& sheet : sheets) {
        if (fromFile && sheet.fileSheet >= 1 && sheet.fileSheet <= before)
            keep[static_cast<std::size_t>(sheet.fileSheet - 1)] = true;
        else
            AddSheet();
    }
    for (int sn = before; sn >= 1; --sn) {
        if (keep[static_cast<std::size_t>(sn - 1)])
            continue;
        m_results.deleteSheet(sn);
        m_unsaved.erase(m_unsaved.begin() + (sn - 1));
        m_fileSheets.erase(m_fileSheets.begin() + (sn - 1));
    }
    // A name still held by a sheet further on (which gets its own name later) is freed first.
    for (int sn = 1; sn <= std::min(int(sheets.size()), m_results.sheetCount()); ++sn) {
        const QString& name = sheets[static_cast<std::size_t>(sn - 1)].name;
        if (name.isEmpty())
            continue;
        if (const int other = m_results.findSheet(name); other > sn) {
            QString aside = name;
            while (m_results.findSheet(aside) != 0)
                aside += u"+"_s;
            m_results.renameSheet(other, aside);
        }
        m_results.renameSheet(sn, name);
    }
    resetSheets();
    RunNo = contents.head.runNo > 0 ? contents.head.runNo : m_results.sheetCount();
    if (!fromFile) {
        nameFile({});
        m_fileOnDisk = {};
        m_fileSheets.assign(m_fileSheets.size(), FileSheet{});
    }

    for (const JournalEntry& e : contents.entries) {
        if (e.sheet < 1 || e.sheet > m_results.sheetCount())
            continue;
        wb::Sheet& s = m_results.sheet(e.sheet);
        if (e.row + kSpareRows > s.maxRow())
            grow_grid(e.sheet, e.row + kSpareRows - s.maxRow() + 1);
        for (std::size_t c = 0; c < e.cells.size(); ++c)
            s.setValue(e.row, static_cast<int>(c) + 1, e.cells[c]);
        m_unsaved.at(static_cast<std::size_t>(e.sheet - 1)) = true;
        rowChanged(e.sheet, e.row);
        Q_EMIT rowsChanged(e.sheet, e.row, e.row);
    }
    ShowSheet(m_results.sheetCount());
    rewriteJournal();
    if (onSheetsChanged)
        onSheetsChanged();
    return problems;
}

void TResultsBook::DiscardJournal() {
    discardJournal();
}

} // namespace tessary

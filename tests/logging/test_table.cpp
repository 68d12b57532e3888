// Results table: growth, WriteRow, unsaved flags, deleting, files, journal restore, view.
#include "logging/journal.h"
#include "logging/resultsmodel.h"
#include "logging/table.h"
#include "scripted_messages.h"

#include <QApplication>
#include <QPrinter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tessary::FileDialogResult;
using tessary::MessageAnswer;
using tessary::TResultsModel;
using tessary::TTableForm;
using tessary::test::ScriptedMessages;

namespace {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        auto m = std::make_unique<ScriptedMessages>();
        msgs = m.get();
        previous = tessary::setMessageService(std::move(m));
        // A small run sheet: headings, a live row with a formula, a blank row 3.
        wb::Workbook run;
        wb::Sheet& s = run.sheet(1);
        s.setText(1, 1, QStringLiteral("Sample\rNo."));
        s.setText(1, 2, QStringLiteral("T1"));
        s.setText(1, 3, QStringLiteral("Twice"));
        s.setMaxCol(3);
        s.setMaxRow(3);
        s.setColumnHidden(2, true);
        s.setNumberFormat(wb::Range{2, 2, 3, 2}, QStringLiteral("0.00"));
        s.setFormula(2, 3, QStringLiteral("=B2*2"));
        runPath = dir.filePath(QStringLiteral("run.vts"));
        ASSERT_TRUE(wb::writeWorkbook(run, runPath, wb::FileType::Vts3, nullptr));
        table = std::make_unique<TTableForm>();
        ASSERT_TRUE(table->Initialise(runPath));
    }
    void TearDown() override {
        table.reset();
        tessary::setMessageService(std::move(previous));
    }
    // The logger's part: fill the live row, take sample n.
    void sample(int n, double t) {
        wb::Sheet& live = table->RunBook().book().sheet(1);
        live.setNumber(2, 1, n);
        live.setNumber(2, 2, t);
        table->WriteRow(table->RunBook().book(), n, 2);
    }
    wb::Sheet& newest() { return table->results().sheet(table->GetSheetCount()); }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QApplication app{argc, argv};
    QTemporaryDir dir;
    QString runPath;
    ScriptedMessages* msgs = nullptr;
    std::unique_ptr<tessary::MessageService> previous;
    std::unique_ptr<TTableForm> table;
};

} // namespace

TEST_F(TableTest, InitialiseGivesRunOneWithTheRunSheetLayout) {
    ASSERT_EQ(table->GetSheetCount(), 1);
    EXPECT_EQ(newest().name(), QStringLiteral("Run 1"));
    EXPECT_EQ(newest().text(1, 1), QStringLiteral("Sample No."));
    EXPECT_TRUE(newest().columnHidden(2));
    EXPECT_TRUE(table->View(1)->isColumnHidden(1));
    EXPECT_EQ(table->GetColumnFormat(2), QStringLiteral("0.00"));
    EXPECT_EQ(table->GetColumnFormat(1), QStringLiteral("0.0"));
    EXPECT_EQ(table->GetColumnTitle(1), QStringLiteral("Sample No."));
    EXPECT_FALSE(table->AnyUnsaved());
}

TEST_F(TableTest, WriteRowCopiesValuesFormulasAndFormatsAndGrows) {
    for (int n = 1; n <= 30; ++n)
        sample(n, n * 0.5);
    // The 30th sample lands in row 31 with at least 10 spare rows after it.
    EXPECT_EQ(newest().number(31, 1), 30);
    EXPECT_GE(newest().maxRow(), 41);
    EXPECT_EQ(newest().formula(31, 3), QStringLiteral("=B31*2"));
    EXPECT_EQ(newest().number(31, 3), 30.0);
    EXPECT_EQ(newest().formattedText(31, 2), QStringLiteral("15.00"));
    EXPECT_TRUE(table->SheetUnsaved(1));
    EXPECT_EQ(table->GetCellValue(0, 30, 2), 15.0);
    EXPECT_EQ(table->GetCellValue(0, 35, 2), 999999999999.0);
    EXPECT_EQ(table->GetCellValue(5, 1, 2), 0.0);
}

TEST_F(TableTest, ViewFollowsWriteRowWithoutReset) {
    TResultsModel* model = table->Model(1);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    for (int n = 1; n <= 20; ++n)
        sample(n, n);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 20);
    EXPECT_EQ(model->rowCount(), newest().maxRow() - 1);
    EXPECT_EQ(model->data(model->index(19, 1), Qt::DisplayRole).toString(),
              QStringLiteral("20.00"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Sample No."));
}

TEST_F(TableTest, DeletingSheetsKeepsFlagsWithTheirSheets) {
    table->AddSheet();
    table->AddSheet();
    sample(1, 1); // only the third sheet holds unsaved samples
    table->ShowSheet(1);
    ASSERT_TRUE(table->DeleteSheet());
    ASSERT_EQ(table->GetSheetCount(), 2);
    EXPECT_TRUE(table->SheetUnsaved(2));
    EXPECT_EQ(newest().name(), QStringLiteral("Run 3"));
    // Cancel keeps an unsaved sheet.
    table->ShowSheet(2);
    msgs->answers.push_back(MessageAnswer::Cancel);
    EXPECT_FALSE(table->DeleteSheet());
    EXPECT_EQ(table->GetSheetCount(), 2);
}

TEST_F(TableTest, DeletingTheOnlySheetLeavesTheNextRun) {
    sample(1, 1);
    msgs->answers.push_back(MessageAnswer::Ok);
    ASSERT_TRUE(table->DeleteSheet());
    ASSERT_EQ(table->GetSheetCount(), 1);
    EXPECT_EQ(newest().name(), QStringLiteral("Run 2"));
    EXPECT_FALSE(table->AnyUnsaved());
    EXPECT_EQ(newest().lastRow(), 1);
}

TEST(TableFiles, SaveNameFollowsTheFilter) {
    const struct {
        const char* name;
        int code;
        const char* expected;
    } cases[] = {
        {"data.txt", 2, "data.xls"},      {"data.txt", 3, "data.txt"},
        {"Results", 5, "Results.vts"},    {"a.b/x.VTS", 1, "a.b/x.VTS"},
        {"run.data", 6, "run.data.xlsx"}, {"r.xls", 4, "r.xls"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTableForm::SaveFileName(QString::fromUtf8(c.name), c.code),
                  QString::fromUtf8(c.expected))
            << c.name << " " << c.code;
    EXPECT_EQ(TTableForm::SaveFilters().size(), 6);
    EXPECT_EQ(TTableForm::SaveFilters().at(1), QStringLiteral("Excel 4.0 file (*.xls)"));
}

TEST_F(TableTest, SaveAndOpenRoundTripEveryType) {
    for (int code = 1; code <= 6; ++code) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(table->Initialise(runPath));
        sample(1, 0.1 + 0.2);
        sample(2, 7);
        msgs->fileAnswers.push_back(
            FileDialogResult{true, dir.filePath(QStringLiteral("out")), code - 1});
        ASSERT_TRUE(table->SaveAs());
        EXPECT_FALSE(table->AnyUnsaved());
        const QString saved = table->current_filename;
        EXPECT_EQ(table->current_filetype, code);
        msgs->fileAnswers.push_back(FileDialogResult{true, saved, 0});
        ASSERT_TRUE(table->Open()) << msgs->texts().join(u'\n').toStdString();
        EXPECT_EQ(table->GetSheetCount(), 2); // the loaded run and a fresh one
        EXPECT_EQ(table->results().sheet(1).number(2, 2), 0.1 + 0.2);
        EXPECT_EQ(table->results().sheet(1).number(3, 3), 14.0);
    }
}

TEST_F(TableTest, FailedSaveAndOpenLeaveTableAndFileAlone) {
    sample(1, 5);
    const QString target = dir.filePath(QStringLiteral("keep.vts"));
    msgs->fileAnswers.push_back(FileDialogResult{true, target, 4});
    ASSERT_TRUE(table->SaveAs());
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    sample(2, 6);
    msgs->fileAnswers.push_back(FileDialogResult{true, QStringLiteral("/proc/nope/x.vts"), 4});
    EXPECT_FALSE(table->SaveAs());
    EXPECT_TRUE(msgs->anyContains(QStringLiteral("/proc/nope/x.vts")));
    EXPECT_TRUE(table->SheetUnsaved(1));
    EXPECT_EQ(table->current_filename, target);

    QFile bad(dir.filePath(QStringLiteral("bad.vts")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PK\x03\x04 broken");
    bad.close();
    msgs->answers.push_back(MessageAnswer::Ok);
    msgs->fileAnswers.push_back(FileDialogResult{true, bad.fileName(), 0});
    EXPECT_FALSE(table->Open());
    EXPECT_TRUE(msgs->anyContains(QStringLiteral("bad.vts")));
    EXPECT_EQ(newest().number(3, 2), 6.0);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(TableTest, JournalRestoresUnsavedRowsAfterACrash) {
    const QString path = dir.filePath(QStringLiteral("journal/rig.journal"));
    table->setJournal(std::make_unique<tessary::TJournal>(path));
    table->AddSheet();
    sample(1, 0.1 + 0.2);
    sample(2, 1.0 / 3.0);
    table.release(); // a crash: nothing closes or saves

    table = std::make_unique<TTableForm>();
    ASSERT_TRUE(table->Initialise(runPath));
    table->setJournal(std::make_unique<tessary::TJournal>(path));
    msgs->answers.push_back(MessageAnswer::Yes);
    ASSERT_TRUE(table->RestoreJournal());
    ASSERT_EQ(table->GetSheetCount(), 2);
    EXPECT_EQ(newest().number(2, 2), 0.1 + 0.2);
    EXPECT_EQ(newest().number(3, 2), 1.0 / 3.0);
    EXPECT_EQ(newest().number(3, 3), 2.0 / 3.0);
    EXPECT_TRUE(table->SheetUnsaved(2));

    // Saving removes the journal.
    msgs->fileAnswers.push_back(FileDialogResult{true, dir.filePath(QStringLiteral("r.vts")), 4});
    ASSERT_TRUE(table->SaveAs());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TableTest, PrintsToPdf) {
    sample(1, 2);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("t.pdf")));
    ASSERT_TRUE(table->PrintTo(printer));
    QFile f(printer.outputFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
}

// Print asks for the printer; a printer that cannot print is reported, not taken as done.
TEST_F(TableTest, PrintReportsAPrinterThatFails) {
    sample(1, 2);
    int asked = 0;
    table->askPrinter = [&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/t.pdf")));
        return true;
    };
    table->PrintForm();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(msgs->recorded.size(), 1u);
    EXPECT_EQ(msgs->recorded[0].text, QStringLiteral("The results could not be printed."));
}

#pragma once
// A rig folder in a temporary directory, its sheets written with the workbook engine from
// rows written out in the test, and per-user settings kept in the same directory.

#include "platform/workbook/fileio.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace tessary::test {

using Row = std::vector<wb::Value>;
using Rows = std::vector<Row>;

inline wb::Value N(double v) {
    return wb::Value::number(v);
}
inline wb::Value T(const char* s) {
    return wb::Value::text(QString::fromUtf8(s));
}
inline const wb::Value E{};

// Cell (row, col), 1-based, growing the rows as needed.
inline void set(Rows& rows, int row, int col, const wb::Value& v) {
    if (rows.size() < static_cast<size_t>(row))
        rows.resize(static_cast<size_t>(row));
    Row& r = rows[static_cast<size_t>(row - 1)];
    if (r.size() < static_cast<size_t>(col))
        r.resize(static_cast<size_t>(col));
    r[static_cast<size_t>(col - 1)] = v;
}

class RigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dir.path() + QStringLiteral("/settings"));
        rig = dir.path() + QStringLiteral("/Rig/");
        ASSERT_TRUE(QDir().mkpath(rig + QStringLiteral("config")));
    }

    void writeSheet(const QString& relative, const Rows& rows) {
        wb::Workbook book;
        wb::Sheet& s = book.sheet(1);
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                if (!rows[r][c].isEmpty())
                    s.setValue(static_cast<int>(r + 1), static_cast<int>(c + 1), rows[r][c]);
            }
        }
        const QString path = rig + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString error;
        ASSERT_TRUE(wb::writeWorkbook(book, path, wb::FileType::Vts2, &error))
            << error.toStdString();
    }

    void writeFile(const QString& relative, const QByteArray& bytes) {
        const QString path = rig + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A rig without an exercise list: version 1.5, "Heat Exchanger", continuous sampling,
    // sample interval 5000 ms, rig help file rig.chm, two help topics.
    static Rows generalSheet() {
        return {
            {N(1.5)},
            {T("Heat Exchanger"), N(0), N(0), E, N(0), N(0), N(0), N(0), N(0), T("")},
            {T("N"), N(0), N(5000)},
            {},
            {T("rig.chm")},
            {T("Contents")},
            {T("Description\\Overview.htm")},
        };
    }

    // Columns 1 to `count`, the first one marked for the X axis.
    static Rows columnsSheet(int count) {
        Rows rows;
        for (int c = 1; c <= count; ++c)
            rows.push_back({T(c == 1 ? "X" : "Y"), N(0), E, T("column")});
        return rows;
    }

    // Writes the general sheet (and columns sheet, unless one exists) and initialises.
    bool initialise(const Rows& general) {
        writeSheet(QStringLiteral("config/general.vts"), general);
        if (!QFile::exists(rig + QStringLiteral("config/columns.vts")))
            writeSheet(QStringLiteral("config/columns.vts"), columnsSheet(10));
        return initialiseOnly();
    }
    bool initialiseOnly() {
        config = std::make_unique<TRigConfig>();
        config->setUi(ui);
        config->PresetExercise = presetExercise;
        return config->Initialise(rig);
    }

    QTemporaryDir dir;
    QString rig; // ends in "/"
    ScopedMessages messages;
    TRigConfigUi ui;
    int presetExercise = 0;
    std::unique_ptr<TRigConfig> config;
};

} // namespace tessary::test

// The sample rigs as the build assembles them: every file the sheets name is there, the
// sheets agree with each other, and the live rows compute the textbook numbers for a
// hand-worked case and never show an error value for readings a running rig can give.

#include "platform/help/chmfile.h"
#include "platform/workbook/fileio.h"
#include "platform/workbook/workbook.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString kRigs = QStringLiteral(TESSARY_BINARY_DIR "/rigs/");

// Data-source sheet columns.
enum DatasrcCol { Code = 1, Column, Channel, Initial, DataX, DataY, LabelX, LabelY };
// Codes of the data-source sheet (column 1).
enum SourceCode {
    Fixed = 1,
    Clock = 2,
    Elapsed = 3,
    AnalogueIn = 4,
    ManualIn = 5,
    SampleNo = 6,
    Note = 7,
    Option = 8,
    AnalogueOut = 9,
    Frame = 10,
    DigitalOut = 11,
    DigitalIn = 12,
    Conductivity = 14,
    Heater = 17,
    LevelBar = 18,
    LevelSwitches = 19,
    TwoState = 20,
    Gate = 21,
    RemoteSetPoint = 24,
    Sliding = 25,
    Dac = 29,
    ReZero = 30,
    Store = 31,
    MaxHold = 32,
    Switch = 33,
    ScaledBar = 35,
    StoreOffset = 40,
    Warning = 41,
};

// Kinds that read a channel through its calibration row; outputs are keyed -(channel + 1).
bool calibratedInput(int code) {
    return code == AnalogueIn || code == Conductivity;
}
bool calibratedOutput(int code) {
    return code == AnalogueOut || code == Heater || code == RemoteSetPoint || code == Dac;
}

wb::Workbook load(const QString& relative) {
    wb::Workbook book;
    const wb::ReadResult r = wb::readWorkbook(kRigs + relative, book);
    EXPECT_TRUE(r.ok) << qPrintable(relative) << ": " << qPrintable(r.error);
    book.setAutoRecalc(true);
    return book;
}

// One exercise's sheets: the data-source sheet decides which run-sheet columns the program
// writes; the run sheet derives the rest.
struct Exercise {
    const char* rig;
    const char* datasrc;
    const char* run;
    const char* columns = "config/columns.vts";
};
const Exercise kExercises[] = {
    {"heatex", "config/datasrc.vts", "config/run.vts"},
    {"heatex", "config/datasrc2.vts", "config/run2.vts"},
    {"flowbench", "config/datasrc.vts", "config/run.vts"},
    {"plant", "config/datasrc.vts", "config/run.vts"},
    {"column", "config/datasrc.vts", "config/run.vts"},
    {"pumptest", "config/datasrc.vts", "config/run.vts"},
    {"pumptest", "config/datasrc2.vts", "config/run2.vts", "config/columns2.vts"},
    {"pumptest", "config/datasrc3.vts", "config/run3.vts", "config/columns3.vts"},
};

QString where(const Exercise& e, int row) {
    return QStringLiteral("%1/%2 row %3")
        .arg(QLatin1String(e.rig), QLatin1String(e.datasrc))
        .arg(row);
}

TEST(Rigs, EveryRigFolderHoldsTheFilesItsSheetsName) {
    for (const char* rig : {"heatex", "flowbench", "plant", "column", "pumptest"}) {
        const QString dir = kRigs + QLatin1String(rig) + u'/';
        for (const char* f :
             {"config/general.vts", "config/columns.vts", "config/datasrc.vts", "config/ioxsrc.vts",
              "config/run.vts", "config/Configuration.ini", "DigIn.bmp", "DigOut.bmp"})
            EXPECT_TRUE(QFileInfo::exists(dir + QLatin1String(f))) << rig << '/' << f;
        const QImage backdrop(dir + u"backdrop.bmp");
        EXPECT_EQ(backdrop.size(), QSize(800, 560)) << rig;
        EXPECT_EQ(QImage(dir + u"DigOut.bmp").size(), QSize(36, 36)) << rig;
    }

    // Exercise rows name their own sheets and pictures (backslashes, relative to the rig).
    const wb::Workbook general = load(QStringLiteral("heatex/config/general.vts"));
    const wb::Sheet& g = general.sheet(1);
    int header = 0;
    for (int r = 1; r <= 50 && header == 0; ++r) {
        if (g.text(r, 1).toUpper() == u"EXERCISE ID")
            header = r;
    }
    ASSERT_GT(header, 0);
    ASSERT_EQ(g.number(header, 2), 2);
    for (int e = header + 1; e <= header + 2; ++e) {
        for (int c = 5; c <= 13; ++c) {
            const QString name = g.text(e, c).replace(u'\\', u'/');
            if (!name.isEmpty()) {
                EXPECT_TRUE(QFileInfo::exists(kRigs + u"heatex/" + name)) << qPrintable(name);
            }
        }
    }
    EXPECT_TRUE(QFileInfo::exists(kRigs + u"heatex/config/Ex2/Configuration.ini"));

    // Help topics between row 6 and the exercise header are pages of the rig's compiled help.
    tessary::TChmFile help;
    QString error;
    ASSERT_TRUE(help.Open(
        kRigs + u"heatex/help/" + QFileInfo(g.text(5, 1)).completeBaseName() + u".chm", &error))
        << qPrintable(error);
    for (int r = 6; r < header; ++r) {
        const QString topic = g.text(r, 1).replace(u'\\', u'/');
        ASSERT_FALSE(topic.isEmpty()) << "an empty topic row makes an empty help entry, row " << r;
        const QString page = topic.endsWith(u".htm") ? topic : topic + u".htm";
        EXPECT_TRUE(help.Contains(page)) << qPrintable(page);
    }
}

TEST(Rigs, EverySheetSourceBecameAReadableWorkbook) {
    const QString sources = QStringLiteral(TESSARY_SOURCE_DIR "/rigs/");
    int sheets = 0;
    QDirIterator it(sources, {QStringLiteral("*.tsv")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString tsv = it.next().mid(sources.size());
        const QString vts = tsv.left(tsv.size() - 4) + u".vts";
        wb::Workbook book;
        const wb::ReadResult r = wb::readWorkbook(kRigs + vts, book);
        EXPECT_TRUE(r.ok) << qPrintable(r.error);
        // The plant has no interface channels to calibrate.
        if (vts != u"plant/config/ioxsrc.vts") {
            EXPECT_GT(book.sheet(1).lastRow(), 0) << qPrintable(vts);
        }
        ++sheets;
    }
    // heatex 10 (two of them the co-current exercise's, two the presentation and the quiz),
    // flowbench 7, plant 5, column 6, pumptest 11 (six of them the turbine meter's and the
    // pulsation capture's)
    EXPECT_EQ(sheets, 39);
}

// The results table takes its layout from the run sheet: headings, widths, hidden columns and
// the live row's formats must survive the trip through the layout file and the .vts.
TEST(Rigs, RunSheetCarriesItsLayout) {
    const wb::Workbook book = load(QStringLiteral("heatex/config/run.vts"));
    const wb::Sheet& run = book.sheet(1);
    EXPECT_EQ(run.columnHeading(4), QStringLiteral("T1\r\nHot inlet\r\n(°C)"));
    EXPECT_EQ(run.columnHeading(4), run.text(1, 4));
    EXPECT_DOUBLE_EQ(run.headingHeight(), 40);
    EXPECT_DOUBLE_EQ(run.columnWidth(41), 30);
    EXPECT_DOUBLE_EQ(run.columnWidth(1), 7);
    EXPECT_TRUE(run.columnHidden(20));
    EXPECT_TRUE(run.columnHidden(21));
    EXPECT_FALSE(run.columnHidden(22));
    EXPECT_EQ(run.numberFormat(2, 3), QStringLiteral("[h]:mm:ss"));
    EXPECT_EQ(run.numberFormat(2, 4), QStringLiteral("0.0"));
    EXPECT_EQ(run.numberFormat(3, 35), QStringLiteral("0.00")); // the blank row too
}

// What the program reads from these sheets has to agree: a source must not write a column
// the columns sheet lacks (the program indexes past its list) or a column holding a
// formula, two sources must not share a column, every converted channel needs its
// calibration, and frames sit on the drawing.
TEST(Rigs, DataSourceRowsAgreeWithTheOtherSheets) {
    for (const Exercise& e : kExercises) {
        const QString rig = QLatin1String(e.rig) + u'/';
        const wb::Workbook datasrcBook = load(rig + QLatin1String(e.datasrc));
        const wb::Workbook runBook = load(rig + QLatin1String(e.run));
        const wb::Workbook columnsBook = load(rig + QLatin1String(e.columns));
        const wb::Workbook ioxBook = load(rig + u"config/ioxsrc.vts");
        const wb::Sheet& ds = datasrcBook.sheet(1);
        const wb::Sheet& run = runBook.sheet(1);
        const wb::Sheet& iox = ioxBook.sheet(1);
        const int columns = columnsBook.sheet(1).lastRow();

        EXPECT_GE(ds.maxCol(), 12) << "hints are read only from 12 declared columns";
        EXPECT_EQ(run.lastCol(), columns) << e.rig << ": results columns and columns sheet";

        QSet<int> written;
        for (int r = 1; r <= ds.lastRow(); ++r) {
            const QString at = where(e, r);
            const int code = int(ds.number(r, Code));
            ASSERT_TRUE(code >= 1 && code <= 41) << qPrintable(at);
            const int col = int(ds.number(r, Column));
            EXPECT_TRUE(col >= 0 && col <= columns) << qPrintable(at);
            // A fixed value is the run sheet's own cell; a warning light only reads its column.
            if (col > 0 && code != Fixed && code != Warning) {
                // A store holds two columns side by side.
                for (int c = col; c <= (code == Store ? col + 1 : col); ++c) {
                    EXPECT_FALSE(written.contains(c)) << qPrintable(at) << " shares column " << c;
                    EXPECT_FALSE(run.isFormula(2, c)) << qPrintable(at) << " overwrites a formula";
                    written.insert(c);
                }
            }
            if (code == Warning) {
                EXPECT_TRUE(run.isFormula(2, col)) << qPrintable(at) << " watches a formula";
            }
            if (calibratedInput(code) || calibratedOutput(code)) {
                const int ch = int(ds.number(r, Channel));
                const int key = calibratedOutput(code) ? -(ch + 1) : ch;
                int found = 0;
                for (int k = 1; k <= iox.lastRow() && found == 0; ++k) {
                    if (int(iox.number(k, 1)) == key)
                        found = k;
                }
                ASSERT_GT(found, 0) << qPrintable(at) << ": no calibration for channel " << ch;
                // An initial value of exactly 1 gives the row a Zero button, which only an
                // input's reading can use.
                if (calibratedOutput(code)) {
                    EXPECT_NE(ds.number(r, Initial), 1.0)
                        << qPrintable(at) << " gets a Zero button";
                }
                // Outputs are converted backwards too, which needs rising values.
                for (int p = 2; 2 * p + 1 <= iox.lastCol() && iox.value(found, 2 * p).isNumber();
                     ++p) {
                    EXPECT_GT(iox.number(found, 2 * p), iox.number(found, 2 * p - 2)) << key;
                    EXPECT_GT(iox.number(found, 2 * p + 1), iox.number(found, 2 * p - 1)) << key;
                }
            }
            // Variable images load their pictures from the config folder: the long label's,
            // and the sliding picture's cover named by the short label.
            if (code == LevelBar || code == LevelSwitches || code == TwoState || code == Sliding ||
                code == ScaledBar) {
                QStringList pictures{ds.text(r, 9)};
                if (code == Sliding)
                    pictures << ds.text(r, 10);
                for (const QString& picture : pictures) {
                    EXPECT_FALSE(QImage(kRigs + rig + u"config/" + picture).isNull())
                        << qPrintable(at) << ": picture " << qPrintable(picture);
                }
            }
            // Boxes sit at the data position; frames, radio groups and pictures reach to the
            // label position.
            for (const int x : {int(ds.number(r, DataX)), int(ds.number(r, LabelX))})
                EXPECT_TRUE(x >= 0 && x <= 800) << qPrintable(at) << " is off the drawing";
            for (const int y : {int(ds.number(r, DataY)), int(ds.number(r, LabelY))})
                EXPECT_TRUE(y >= 0 && y <= 560) << qPrintable(at) << " is off the drawing";
        }
    }
}

// The sample rigs between them show every kind of source a rig sheet can hold, except the
// TDC offset of the engine rigs: neither bench has an angle to offset.
TEST(Rigs, EveryKindOfSourceAppearsInASampleRig) {
    QSet<int> used;
    for (const Exercise& e : kExercises) {
        const wb::Workbook book = load(QLatin1String(e.rig) + u'/' + QLatin1String(e.datasrc));
        const wb::Sheet& ds = book.sheet(1);
        for (int r = 1; r <= ds.lastRow(); ++r)
            used.insert(int(ds.number(r, Code)));
    }
    // Codes 26 to 28, 37, 38 are the timing and capture kinds.
    const int kinds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         19, 20, 21, 22, 23, 24, 25, 29, 30, 31, 32, 33, 34, 35, 36, 39, 41};
    for (const int kind : kinds)
        EXPECT_TRUE(used.contains(kind)) << "no sample rig uses code " << kind;
    EXPECT_FALSE(used.contains(StoreOffset));
}

// Readings written where the sources write them, the rest as the program writes it.
void writeLiveRow(const wb::Sheet& ds, wb::Sheet& run, const std::map<int, double>& readings) {
    for (int r = 1; r <= ds.lastRow(); ++r) {
        const int col = int(ds.number(r, Column));
        if (col == 0)
            continue;
        const int code = int(ds.number(r, Code));
        switch (code) {
        case SampleNo:
            run.setText(2, col, QStringLiteral("12"));
            break;
        case Clock:
            run.setText(2, col, QStringLiteral("10:15:00"));
            break;
        case Elapsed:
            run.setNumber(2, col, 0.0125);
            break;
        case Note:
            run.setText(2, col, QStringLiteral("steady"));
            break;
        case Option:
            run.setText(2, col, ds.text(r, 9).section(u',', 0, 0));
            break;
        case Store:
            run.setNumber(2, col, 9999.0);
            run.setNumber(2, col + 1, 9999.0);
            break;
        case AnalogueIn:
        case Conductivity:
        case AnalogueOut:
        case Heater:
        case RemoteSetPoint:
        case Dac:
        case ManualIn:
        case Gate:
        case ReZero:
        case MaxHold:
        case DigitalOut:
        case DigitalIn: {
            // An input's initial value only asks for a Zero button; the others start there
            // (a tare or a maximum from 0).
            const bool reading = calibratedInput(code) || code == ReZero || code == MaxHold;
            const double start = reading ? 0.0 : ds.number(r, Initial);
            const auto it = readings.find(col);
            run.setNumber(2, col, it != readings.end() ? it->second : start);
            break;
        }
        default:
            break;
        }
    }
}

struct Situation {
    const char* rig;
    const char* name;
    std::map<int, double> readings; // results column -> value
};

// Heat exchanger columns: 4..11 T1..T8 (°C), 12 F1, 13 F2 (L/min), 14 heater, 15 pump (%).
// Flow bench columns: 3 flow (L/min), 4 pressure drop (mbar), 5 temperature (°C), 18
// conductivity (µS/cm), 20 the pressure drop's zero (mbar).
const Situation kSituations[] = {
    {"heatex",
     "cold start, nothing flowing",
     {{4, 18}, {5, 18}, {6, 18}, {7, 18}, {8, 18}, {9, 18}, {10, 18}, {11, 20}, {12, 0}, {13, 0}}},
    {"heatex", "all readings zero", {}},
    {"heatex",
     "steady running",
     {{4, 60}, {5, 50}, {6, 20}, {7, 28}, {8, 25}, {9, 23}, {10, 62}, {11, 21}, {12, 2}, {13, 2}}},
    {"heatex",
     "both end differences equal",
     {{4, 60}, {5, 50}, {6, 20}, {7, 30}, {8, 25}, {9, 27}, {10, 62}, {11, 21}, {12, 2}, {13, 2}}},
    {"heatex",
     "hot water still colder than the mains",
     {{4, 14}, {5, 16}, {6, 18}, {7, 17}, {8, 17}, {9, 17}, {10, 15}, {11, 20}, {12, 2}, {13, 2}}},
    {"heatex",
     "hot pump stopped, cold flowing",
     {{4, 55}, {5, 30}, {6, 15}, {7, 15}, {8, 15}, {9, 15}, {10, 70}, {11, 20}, {12, 0}, {13, 3}}},
    {"heatex",
     "sensors at the ends of their range",
     {{4, 125},
      {5, 0},
      {6, 0},
      {7, 125},
      {8, 0},
      {9, 125},
      {10, 125},
      {11, 0},
      {12, 4.8},
      {13, 0}}},
    {"flowbench", "pump stopped", {{3, 0}, {4, 0}, {5, 20}}},
    {"flowbench", "steady flow", {{3, 1}, {4, 150}, {5, 20}}},
    {"flowbench", "pressure below zero after zeroing", {{3, 0.02}, {4, -0.5}, {5, 0}, {20, 3}}},
    {"flowbench", "cell at the ends of its range", {{3, 2}, {4, 500}, {5, 50}, {18, 2000}}},
};

TEST(Rigs, LiveRowsShowNoErrorValue) {
    for (const Situation& s : kSituations) {
        for (const Exercise& e : kExercises) {
            if (qstrcmp(e.rig, s.rig) != 0)
                continue;
            const QString rig = QLatin1String(e.rig) + u'/';
            const wb::Workbook datasrc = load(rig + QLatin1String(e.datasrc));
            wb::Workbook book = load(rig + QLatin1String(e.run));
            wb::Sheet& run = book.sheet(1);
            writeLiveRow(datasrc.sheet(1), run, s.readings);
            book.recalc();
            for (int c = 1; c <= run.lastCol(); ++c) {
                const wb::Value v = run.value(2, c);
                EXPECT_FALSE(v.isError())
                    << e.run << ", " << s.name << ": " << qPrintable(run.formula(2, c)) << " gives "
                    << qPrintable(v.toText());
            }
        }
    }
}

double live(const wb::Sheet& run, const char* cell) {
    const auto ref = wb::parseCellName(QString::fromLatin1(cell));
    return run.number(ref->row, ref->col);
}

wb::Workbook runWith(const Exercise& e, const std::map<int, double>& readings) {
    const QString rig = QLatin1String(e.rig) + u'/';
    const wb::Workbook datasrc = load(rig + QLatin1String(e.datasrc));
    wb::Workbook book = load(rig + QLatin1String(e.run));
    writeLiveRow(datasrc.sheet(1), book.sheet(1), readings);
    book.recalc();
    return book;
}

// Hot 2 L/min from 60 to 50 °C, cold 2 L/min from 20 to 28 °C, cp 4.18 kJ/kg K, 1000 kg/m³:
//   m = 2/60 kg/s; Qe = m·cp·10 K = 1393.33 W; Qa = m·cp·8 K = 1114.67 W; lost 278.67 W (20 %).
//   A = 7·π·0.00635 m·0.5 m = 0.069822 m².
//   Counter-current: ΔT 60-28 = 32 K and 50-20 = 30 K; LMTD = 2/ln(32/30) = 30.989 K;
//     U = 1393.33/(0.069822·30.989) = 643.95 W/m² K.
//   Co-current: ΔT 60-20 = 40 K and 50-28 = 22 K; LMTD = 18/ln(40/22) = 30.109 K; U = 662.79.
//   Temperature efficiencies 10/40 = 25 %, 8/40 = 20 %, mean 22.5 %; ε = 1393.33/(m·cp·40) = 0.25.
const std::map<int, double> kHandCase = {{4, 60}, {5, 50},  {6, 20},  {7, 28}, {8, 25},
                                         {9, 23}, {10, 62}, {11, 21}, {12, 2}, {13, 2}};

TEST(Rigs, HeatExchangerCountercurrentHandWorkedCase) {
    const wb::Workbook book = runWith(kExercises[0], kHandCase);
    const wb::Sheet& run = book.sheet(1);
    EXPECT_NEAR(live(run, "V2"), 0.0698219, 1e-6); // area
    EXPECT_NEAR(live(run, "AA2"), 2.0 / 60, 1e-9); // hot mass flow
    EXPECT_NEAR(live(run, "AC2"), 1393.333, 1e-3); // heat emitted
    EXPECT_NEAR(live(run, "AD2"), 1114.667, 1e-3); // heat absorbed
    EXPECT_NEAR(live(run, "AE2"), 278.667, 1e-3);  // heat lost
    EXPECT_NEAR(live(run, "AF2"), 20.0, 1e-9);     // heat balance error
    EXPECT_NEAR(live(run, "AG2"), 32.0, 1e-9);
    EXPECT_NEAR(live(run, "AH2"), 30.0, 1e-9);
    EXPECT_NEAR(live(run, "AI2"), 30.98924, 1e-5); // LMTD
    EXPECT_NEAR(live(run, "AJ2"), 643.950, 1e-3);  // U
    EXPECT_NEAR(live(run, "AK2"), 25.0, 1e-9);
    EXPECT_NEAR(live(run, "AL2"), 20.0, 1e-9);
    EXPECT_NEAR(live(run, "AM2"), 22.5, 1e-9);
    EXPECT_NEAR(live(run, "AN2"), 0.25, 1e-9);                  // effectiveness
    EXPECT_EQ(run.formattedText(2, 35).toStdString(), "30.99"); // LMTD shown with 2 decimals
}

TEST(Rigs, HeatExchangerCocurrentHandWorkedCase) {
    const wb::Workbook book = runWith(kExercises[1], kHandCase);
    const wb::Sheet& run = book.sheet(1);
    EXPECT_NEAR(live(run, "AC2"), 1393.333, 1e-3);
    EXPECT_NEAR(live(run, "AG2"), 40.0, 1e-9);
    EXPECT_NEAR(live(run, "AH2"), 22.0, 1e-9);
    EXPECT_NEAR(live(run, "AI2"), 30.10854, 1e-5);
    EXPECT_NEAR(live(run, "AJ2"), 662.787, 1e-3);
}

TEST(Rigs, HeatExchangerEqualEndDifferencesTakeTheLimit) {
    // LMTD tends to the common difference; the plain formula would divide 0 by ln 1.
    const wb::Workbook book =
        runWith(kExercises[0], {{4, 60}, {5, 50}, {6, 20}, {7, 30}, {12, 2}, {13, 2}});
    EXPECT_NEAR(live(book.sheet(1), "AI2"), 30.0, 1e-9);
}

// 1 L/min through a 3 mm bore: v = (1/60000 m³/s)/(π·0.0015² m²) = 2.35785 m/s;
// μ(20 °C) = 0.02414·10^(247.8/153.15) = 1.00175 mPa s; Re = 1000·2.35785·3/1.00175 = 7061.2;
// Δp 150 mbar read, 2 mbar of it the cell's zero: f = 2·d·Δp/(ρ·L·v²) =
// 2·0.003·14800/(1000·0.4·2.35785²) = 0.039932; Blasius 0.316/Re^0.25 = 0.034472;
// head 148 mbar = 1.508665 m of water.
TEST(Rigs, FlowBenchHandWorkedCase) {
    const wb::Workbook book = runWith(kExercises[2], {{3, 1}, {4, 150}, {5, 20}, {20, 2}});
    const wb::Sheet& run = book.sheet(1);
    EXPECT_NEAR(live(run, "J2"), 2.357851, 1e-6);
    EXPECT_NEAR(live(run, "K2"), 1.001749, 1e-6);
    EXPECT_NEAR(live(run, "L2"), 7061.20, 1e-2);
    EXPECT_NEAR(live(run, "M2"), 0.0399319, 1e-7);
    EXPECT_NEAR(live(run, "O2"), 0.0344721, 1e-7);
    EXPECT_NEAR(live(run, "P2"), 1.508665, 1e-6);
}

} // namespace

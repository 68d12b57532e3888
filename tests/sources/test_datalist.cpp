// The data list: building from rows, list membership, lookups, the update and display
// passes, sampling, gauge lists and group frames.

#include "sourcerig.h"
#include "sources/analogue.h"
#include "sources/attachnote.h"
#include "sources/controller.h"
#include "sources/derived.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tessary::test {
namespace {

Row row(data_Source_types kind, int column, int channel = 0) {
    Row r;
    r.kind = kind;
    r.column = column;
    r.channel = channel;
    r.pairs = zeroTo100();
    return r;
}

TEST(DataList, EmptySheetStillSamplesTheLiveRow) {
    SourceRig rig;
    auto& list = rig.build({});
    EXPECT_EQ(list.Sources().Count(), 0);
    rig.tick();
    list.TakeSample(3);
    ASSERT_EQ(rig.table.rows.size(), 1u);
    EXPECT_EQ(rig.table.rows[0].n, 3);
    EXPECT_EQ(rig.table.rows[0].sourceRow, 2);
}

TEST(DataList, ConductivityOptionStaysOutOfTheListAndPlaceholdersLoad) {
    SourceRig rig;
    rig.config.Weight_Spreadsheet = QStringLiteral("/nonexistent/weight.vts");
    Row option = row(CONDUCTIVITY_OPTION_DATASRC, 3);
    option.longText = QStringLiteral("Conductivity,Weight");
    option.at(200, 100, 100, 40);
    auto& list = rig.build({row(FIXED_DATASRC, 2), option, row(CONTROLLER_DATASRC, 0),
                            row(BURST_DATASRC, 5, 1), row(FREQUENCY_DATASRC, 6)});
    ASSERT_EQ(list.Sources().Count(), 4);
    EXPECT_NE(dynamic_cast<TKwControllerSource*>(list.Sources().Items(1)), nullptr);
    EXPECT_TRUE(list.ConductivityDisplay) << "the option starts on conductivity";
    rig.setCell(5, 7.0);
    rig.tick();
    EXPECT_DOUBLE_EQ(rig.cell(5), 7.0) << "inert sources write nothing";
    EXPECT_TRUE(rig.messages->recorded.empty());
}

TEST(DataList, LookupsFindTheFirstOfAClassOnAChannel) {
    SourceRig rig;
    auto& list = rig.build({row(IOX_DATASRC, 0, 3), row(IOX_DATASRC, 0, 4), row(IOX_DATASRC, 0, 3),
                            row(ANALOGUE_OUT_DATASRC, 0, -2)});
    const auto& sources = list.Sources();
    EXPECT_EQ(&sources.FindAnalogueInput(3), sources.Items(0));
    EXPECT_EQ(&sources.FindAnalogueInput(4), sources.Items(1));
    EXPECT_EQ(&sources.FindAnalogueOutput(-2), sources.Items(3));
    EXPECT_EQ(sources.FindFirst<TKwAnalogueOutputSource>(3), nullptr);
    try {
        sources.FindAnalogueInput(9);
        FAIL() << "no exception";
    } catch (const TSourceNotFound& e) {
        EXPECT_EQ(e.message(), QStringLiteral("kwList AI not found for channel: '9'"));
    }
    EXPECT_THROW(sources.FindAnalogueOutput(3), TSourceNotFound);
}

TEST(DataList, RowWithoutPositionBuildsNoFrameButWrites) {
    SourceRig rig;
    Row r = row(IOX_DATASRC, 2, 1);
    r.nowhere();
    auto& list = rig.build({r});
    auto& ai = rig.source<TKwAnalogueInputSource>();
    EXPECT_EQ(ai.Data_Label, nullptr);
    EXPECT_EQ(ai.Display_Box, nullptr);
    rig.device->MainChannelValue[1] = 1024;
    list.Update_All_Sources(true, 0, 0);
    EXPECT_DOUBLE_EQ(rig.cell(2), 50.0);
}

TEST(DataList, DisplayPassOnlyWhenAsked) {
    SourceRig rig;
    auto& list = rig.build({row(IOX_DATASRC, 2, 1), row(FIXED_DATASRC, 0)});
    auto& ai = rig.source<TKwAnalogueInputSource>(0);
    rig.device->MainChannelValue[1] = 1024;
    list.Update_All_Sources(false, 0, 0);
    EXPECT_DOUBLE_EQ(rig.cell(2), 50.0);
    EXPECT_EQ(ai.Display_Box->text(), QStringLiteral(" "));
    list.Update_All_Sources(true, 0, 0);
    EXPECT_EQ(ai.Display_Box->text(), QStringLiteral("50 "));
    EXPECT_EQ(rig.source<TKwFixedSource>(1).Display_Box->text(), QStringLiteral(" "))
        << "no column: the box keeps its blank";
}

TEST(DataList, LaterSourcesReadWhatEarlierOnesWroteInTheSamePass) {
    SourceRig rig;
    rig.run.setFormulaRC(2, 3, QStringLiteral("=B2*2"));
    auto& list = rig.build({row(IOX_DATASRC, 2, 1), row(MAX_DATASRC, 4, 3)});
    rig.device->MainChannelValue[1] = 1024;
    list.Update_All_Sources(true, 0, 0);
    EXPECT_DOUBLE_EQ(rig.cell(4), 100.0) << "the formula result of this pass";
}

TEST(DataList, GaugeListsTakeAnalogueInputsOnly) {
    SourceRig rig;
    Row a = row(IOX_DATASRC, 0, 1);
    a.shortText = QStringLiteral("T1");
    a.units = QStringLiteral("C");
    Row b = row(IOX_DATASRC, 0, 2);
    b.shortText = QStringLiteral("T2");
    b.pairs = {{1.0, 10.0}, {4.0, 40.0}};
    auto& list = rig.build({a, row(MANINP_DATASRC, 0), b});
    QStringList headers{QStringLiteral("stale")}, units;
    float maxV[2] = {}, minV[2] = {};
    list.GetIOXHeaderList(headers, maxV, units, minV);
    EXPECT_EQ(headers, QStringList({QStringLiteral("T1"), QStringLiteral("T2")}));
    EXPECT_EQ(units.size(), 2);
    EXPECT_FLOAT_EQ(maxV[0], 5.0f);
    EXPECT_FLOAT_EQ(minV[1], 1.0f);
    EXPECT_FLOAT_EQ(maxV[1], 4.0f);

    rig.device->MainChannelValue[1] = 1024;
    rig.tick();
    QStringList volts, values;
    float proc[1] = {}, voltValues[1] = {};
    list.GetIOXValues(volts, values, proc, voltValues); // arrays shorter than the list
    EXPECT_EQ(volts.first(), QStringLiteral("2.50"));
    EXPECT_EQ(values.first(), QStringLiteral("50.0"));
    EXPECT_FLOAT_EQ(proc[0], 50.0f);
    EXPECT_FLOAT_EQ(voltValues[0], 2.5f);
}

TEST(DataList, FrameCapturesEarlierLabelsInside) {
    SourceRig rig;
    Row inside = row(FIXED_DATASRC, 0);
    inside.at(50, 50, 60, 70);
    Row outside = row(FIXED_DATASRC, 0);
    outside.at(300, 300, 300, 320);
    Row frame = row(FRAME_DATASRC, 0);
    frame.longText = QStringLiteral("Tank");
    frame.at(200, 200, 20, 20); // bottom-right (200, 200), top-left (20, 20)
    Row later = row(FIXED_DATASRC, 0);
    later.at(60, 60, 60, 90);
    rig.build({inside, outside, frame, later});
    auto* box = rig.panel.findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Tank"));
    EXPECT_EQ(box->geometry(), QRect(20, 20, 180, 180));
    EXPECT_EQ(rig.source<TKwFixedSource>(0).Data_Label->parentWidget(), box);
    EXPECT_EQ(rig.source<TKwFixedSource>(0).Data_Label->pos(), QPoint(30, 30));
    EXPECT_EQ(rig.source<TKwFixedSource>(1).Data_Label->parentWidget(), &rig.panel);
    EXPECT_EQ(rig.source<TKwFixedSource>(2).Data_Label->parentWidget(), &rig.panel)
        << "a frame captures only earlier rows";
    EXPECT_EQ(rig.source<TKwFixedSource>(0).Display_Box->parentWidget(), &rig.panel)
        << "boxes stay where they are";
}

TEST(DataList, UnavailableKindIsReportedAndLeftOut) {
    SourceRig rig; // no digital classes registered here
    auto& list = rig.build({row(DIGITAL_IN_DATASRC, 0, 1), row(FIXED_DATASRC, 2)});
    EXPECT_EQ(list.Sources().Count(), 1);
    EXPECT_TRUE(rig.messages->anyContains(QStringLiteral("Row 1")));
}

TEST(AttachNote, KeepsItsTextAndAcceptsWithEnter) {
    ensureApplication();
    TAttachNote dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Attach a Note"));
    dialog.show();
    QTest::keyClicks(dialog.Edit1, QStringLiteral("pump at 40%"));
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.NoteText(), QStringLiteral("pump at 40%"));
    dialog.show();
    EXPECT_EQ(dialog.NoteText(), QStringLiteral("pump at 40%"));
    const auto buttons = dialog.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* b : buttons) {
        if (b->text() == QStringLiteral("Cancel"))
            b->click();
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
} // namespace tessary::test

#include "rig/datasourcedef.h"
#include "rigfixture.h"

using namespace tessary;
using namespace tessary::test;

namespace {

// A data-source row: code, column, channel, long label; other cells zero or empty.
Row source(int code, int column, int channel, const char* label = "") {
    return {N(code), N(column), N(channel), N(0), N(0), N(0), N(0), N(0), T(label)};
}

class DataSourceTest : public RigFolderTest {
protected:
    void SetUp() override {
        RigFolderTest::SetUp();
        writeSheet(QStringLiteral("config/columns.vts"), columnsSheet(10));
        writeSheet(QStringLiteral("config/general.vts"), generalSheet());
        calibration({});
    }
    // Initialises on the written sheets and creates definitions until NO_MORE_DATASRC
    // (which is the last element).
    std::vector<std::unique_ptr<TDataSource_Definition>> createAll() {
        EXPECT_TRUE(initialiseOnly()) << messages->texts().join(u'|').toStdString();
        std::vector<std::unique_ptr<TDataSource_Definition>> defs;
        for (int guard = 0; guard < 1000; ++guard) {
            defs.push_back(TDataSource_Definition::Create(*config));
            if (defs.back()->FSourceType == NO_MORE_DATASRC)
                break;
        }
        return defs;
    }
    void sources(const Rows& rows) { writeSheet(QStringLiteral("config/datasrc.vts"), rows); }
    void calibration(const Rows& rows) { writeSheet(QStringLiteral("config/ioxsrc.vts"), rows); }
};

TEST(DataSourceTypes, CodesMapToTheirKinds) {
    const struct {
        int code;
        data_Source_types kind;
    } cases[] = {
        {1, FIXED_DATASRC},
        {4, IOX_DATASRC},
        {9, ANALOGUE_OUT_DATASRC},
        {17, HEATER_CONTROLLER_DATASRC},
        {21, GATE_DATASRC},
        {22, ALARM_DATASRC},
        {24, REMOTE_SETPOINT_DATASRC},
        {25, VARIMAGE4_DATASRC},
        {40, STORE_OFFSET_DATASRC},
        {41, WARNING_DATASRC},
        {0, NO_MORE_DATASRC},
        {42, NO_MORE_DATASRC},
        {-4, NO_MORE_DATASRC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataSourceTypeForCode(c.code), c.kind) << c.code;
    // Every code 1..41 names a different kind, and none is the end marker.
    std::vector<bool> seen(42, false);
    for (int code = 1; code <= 41; ++code) {
        const int kind = dataSourceTypeForCode(code);
        ASSERT_NE(kind, NO_MORE_DATASRC);
        ASSERT_GE(kind, 0);
        ASSERT_LT(kind, 42);
        EXPECT_FALSE(seen[static_cast<size_t>(kind)]) << code;
        seen[static_cast<size_t>(kind)] = true;
    }
    EXPECT_EQ(NO_MORE_DATASRC, 24);
    EXPECT_EQ(WARNING_DATASRC, 41);
}

TEST_F(DataSourceTest, OneDefinitionPerRowThenTheEnd) {
    Rows rows;
    for (int i = 1; i <= 12; ++i)
        rows.push_back(source(1, i % 10, 0, "fixed"));
    rows[1] = {N(4),
               N(3),
               N(2),
               N(20.5),
               N(110),
               N(120),
               N(130),
               N(140),
               T("Hot inlet"),
               T("T1"),
               wb::Value::text(QStringLiteral(u"\u00B0C")),
               T("Hot water entering"),
               N(48)};
    sources(rows);
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 13u);
    EXPECT_EQ(defs[12]->FSourceType, NO_MORE_DATASRC);
    EXPECT_EQ(defs[12]->Row, 13);

    const TDataSource_Definition& d = *defs[1];
    EXPECT_EQ(d.Row, 2);
    EXPECT_EQ(d.FSourceType, IOX_DATASRC);
    EXPECT_EQ(d.FColumn, 3);
    EXPECT_EQ(d.FIOX_Channel, 2);
    EXPECT_DOUBLE_EQ(d.FInitialVal, 20.5);
    EXPECT_EQ(d.FMimicData_X_Pos, 110);
    EXPECT_EQ(d.FMimicData_Y_Pos, 120);
    EXPECT_EQ(d.FMimicLabel_X_Pos, 130);
    EXPECT_EQ(d.FMimicLabel_Y_Pos, 140);
    EXPECT_EQ(d.FLongLabelText, QStringLiteral("Hot inlet"));
    EXPECT_EQ(d.FShortLabelText, QStringLiteral("T1"));
    EXPECT_EQ(d.FUnitsLabelText, QStringLiteral(u"\u00B0C"));
    EXPECT_EQ(d.FHintText, QStringLiteral("Hot water entering"));
    EXPECT_EQ(d.FMimic_Item_Width, 48);
    EXPECT_EQ(defs[0]->TypeOfFile, static_cast<qint16>(wb::FileType::Vts2));
    EXPECT_TRUE(messages->recorded.empty());
}

TEST_F(DataSourceTest, UnknownCodeEndsTheListWithItsRow) {
    sources({source(1, 1, 0), source(1, 2, 0), source(1, 3, 0), source(1, 4, 0), source(0, 5, 0),
             source(1, 6, 0)});
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_EQ(defs[4]->FSourceType, NO_MORE_DATASRC);
    EXPECT_EQ(defs[4]->FColumn, 5); // the remaining columns were still read
    ASSERT_EQ(messages->recorded.size(), 1u);
    EXPECT_EQ(messages->recorded[0].kind, MessageKind::Information);
    EXPECT_EQ(messages->recorded[0].text, QStringLiteral("Error at row 5 in datasrc.vts"));
}

TEST_F(DataSourceTest, CountersAndFlags) {
    sources({source(4, 1, 0), source(4, 2, 1), source(9, 3, 0), source(11, 4, 0), source(13, 5, 0),
             source(23, 0, 0), source(28, 6, 0), source(28, 7, 0), source(29, 8, 2),
             source(14, 9, 3), source(1, 0, 0)});
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 12u);
    EXPECT_EQ(config->Input_Count, 2); // conductivity is not counted as an input
    EXPECT_EQ(config->Output_Count, 2);
    EXPECT_EQ(config->Controller_Count, 1);
    EXPECT_EQ(config->FreqCount, 2);
    EXPECT_EQ(config->DAC_Count, 1);
    EXPECT_TRUE(config->UsingSCADA);
    EXPECT_TRUE(config->ReleaseOffsetMenu);
    EXPECT_TRUE(config->Using_IOX);
    EXPECT_FALSE(config->Using_EXP);
    EXPECT_EQ(config->MaxSourceColumn, 0);
}

TEST_F(DataSourceTest, StoredOffsetSourceKeepsTheOffsetMenu) {
    sources({source(40, 1, 0)});
    createAll();
    EXPECT_FALSE(config->ReleaseOffsetMenu);
    EXPECT_FALSE(config->Using_IOX);
}

TEST_F(DataSourceTest, ChannelsFlagsAndLists) {
    const struct {
        int code;
        int channel;
        int stored; // FIOX_Channel after reading
        bool exp, se, seSlave;
        int list; // 0 none, 1 input list, 2 output list
    } cases[] = {
        {4, 3, 3, false, false, false, 1},       {4, 105, 105, true, false, false, 1},
        {4, 8, 8, false, true, false, 1},        {4, 15, 15, false, true, false, 1},
        {4, 16, 16, false, false, false, 1},     {4, 115, 115, true, false, true, 1},
        {4, 198, 198, true, false, false, 1},    {4, 199, 199, false, false, false, 1},
        {14, 2, 2, false, false, false, 1},      {9, 1, -2, false, false, false, 2},
        {9, 100, -101, true, false, false, 2},   {29, 105, -106, false, false, false, 2},
        {17, 100, -101, false, false, false, 2}, {24, 0, -1, false, false, false, 2},
        {11, 3, 3, false, false, false, 2},      {12, 4, 4, false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " channel " << c.channel);
        sources({source(c.code, 1, c.channel, "Label")});
        const auto defs = createAll();
        ASSERT_EQ(defs.size(), 2u);
        EXPECT_EQ(defs[0]->FIOX_Channel, c.stored);
        EXPECT_TRUE(config->Using_IOX);
        EXPECT_EQ(config->Using_EXP, c.exp);
        EXPECT_EQ(config->MasterValues.WideStatusPanel2, c.exp);
        EXPECT_EQ(config->UsingSingleEndedChannels, c.se);
        EXPECT_EQ(config->UsingSingleEndedChannelsForSlave, c.seSlave);
        const QStringList label{QStringLiteral("Label")};
        EXPECT_EQ(config->InputChannelNames, c.list == 1 ? label : QStringList());
        EXPECT_EQ(config->InputChannelNumbers, c.list == 1 ? QList<int>{c.stored} : QList<int>());
        EXPECT_EQ(config->OutputChannelNames, c.list == 2 ? label : QStringList());
        EXPECT_EQ(config->OutputChannelNumbers, c.list == 2 ? QList<int>{c.stored} : QList<int>());
    }
}

TEST_F(DataSourceTest, CalibrationLookup) {
    calibration({
        {}, // blank row: not channel 0's
        {N(3), N(1.5), N(0.2), N(0), N(0), N(0), N(0), N(7), N(7)},
        {N(3), N(9), N(9), N(9), N(9)}, // later rows are not looked at
        {N(-2), N(0), N(0), N(100), N(4095), N(50), N(2000)},
        {N(0), N(10), N(20), N(30), N(40)},
        {N(5), N(1), N(2), N(0), N(0), N(3), N(4), N(5), N(6)},
    });
    sources({source(4, 1, 3), source(9, 2, 1), source(4, 3, 0), source(4, 4, 5), source(4, 5, 7)});
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 6u);

    // Pair 1 and the zero pair 2 count; the zero pair 3 ends the table.
    const TDataSource_Definition& ch3 = *defs[0];
    EXPECT_EQ(ch3.MaxRawValueIndex, 2);
    EXPECT_DOUBLE_EQ(ch3.GetProcessedValue(1), 1.5);
    EXPECT_DOUBLE_EQ(ch3.GetRawValue(1), 0.2);
    EXPECT_DOUBLE_EQ(ch3.GetRawValue(2), 0.0);
    EXPECT_DOUBLE_EQ(ch3.GetRawValue(3), -999.0);
    EXPECT_DOUBLE_EQ(ch3.GetProcessedValue(3), -999.0);
    EXPECT_DOUBLE_EQ(ch3.GetRawValue(0), -999.0);

    // Analogue output 1 is keyed -2; the sheet's 9 used columns give 4 pairs.
    const TDataSource_Definition& out1 = *defs[1];
    EXPECT_EQ(out1.FIOX_Channel, -2);
    EXPECT_EQ(out1.MaxRawValueIndex, 3);
    EXPECT_DOUBLE_EQ(out1.GetProcessedValue(2), 100);
    EXPECT_DOUBLE_EQ(out1.GetRawValue(2), 4095);
    EXPECT_DOUBLE_EQ(out1.GetRawValue(3), 2000);

    EXPECT_EQ(defs[2]->MaxRawValueIndex, 2); // channel 0: the row keyed 0, not the blank one
    EXPECT_DOUBLE_EQ(defs[2]->GetProcessedValue(1), 10);

    // A zero pair 2 does not end the table; pairs run to the sheet's width.
    EXPECT_EQ(defs[3]->MaxRawValueIndex, 4);
    EXPECT_DOUBLE_EQ(defs[3]->GetProcessedValue(4), 5);
    EXPECT_DOUBLE_EQ(defs[3]->GetRawValue(4), 6);

    EXPECT_EQ(defs[4]->MaxRawValueIndex, 0); // no calibration row
    EXPECT_DOUBLE_EQ(defs[4]->GetRawValue(1), -999.0);
}

TEST_F(DataSourceTest, PairsReachOneColumnPastTheUsedColumns) {
    // 8 used columns: 4 pairs, the fourth raw value from the empty column 9.
    calibration({{N(5), N(1), N(10), N(2), N(20), N(3), N(30), N(4)}});
    sources({source(4, 1, 5)});
    const auto defs = createAll();
    EXPECT_EQ(defs[0]->MaxRawValueIndex, 4);
    EXPECT_DOUBLE_EQ(defs[0]->GetProcessedValue(4), 4);
    EXPECT_DOUBLE_EQ(defs[0]->GetRawValue(4), 0);
}

TEST_F(DataSourceTest, AtMostTwentyPairs) {
    Row row{N(1)};
    for (int k = 1; k <= 25; ++k) {
        row.push_back(N(k));
        row.push_back(N(k * 100));
    }
    calibration({row});
    sources({source(4, 1, 1)});
    const auto defs = createAll();
    EXPECT_EQ(defs[0]->MaxRawValueIndex, 20);
    EXPECT_DOUBLE_EQ(defs[0]->GetRawValue(20), 2000);
    EXPECT_DOUBLE_EQ(defs[0]->GetRawValue(21), -999.0);
}

TEST_F(DataSourceTest, ColumnOutsideTheColumnsListIsReportedAndLeftOut) {
    writeSheet(QStringLiteral("config/columns.vts"), columnsSheet(3));
    sources({source(4, 1, 1, "A"), source(4, 4, 2, "B"), source(4, -1, 3, "C"),
             source(4, 3, 4, "D"), source(4, 0, 5, "E")});
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0]->Row, 1);
    EXPECT_EQ(defs[1]->Row, 4);
    EXPECT_EQ(defs[2]->Row, 5);
    EXPECT_EQ(defs[3]->FSourceType, NO_MORE_DATASRC);
    EXPECT_EQ(config->Input_Count, 3);
    EXPECT_EQ(config->InputChannelNames,
              (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("E")}));
    ASSERT_EQ(messages->recorded.size(), 2u);
    EXPECT_TRUE(
        messages->recorded[0].text.startsWith(QStringLiteral("Error at row 2 in datasrc.vts")));
    EXPECT_TRUE(messages->recorded[0].text.contains(QStringLiteral("column 4")));
    EXPECT_TRUE(
        messages->recorded[1].text.startsWith(QStringLiteral("Error at row 3 in datasrc.vts")));
}

TEST_F(DataSourceTest, MissingDataSourceSheetGivesAnEmptyList) {
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0]->FSourceType, NO_MORE_DATASRC);
    EXPECT_TRUE(messages->anyContains(rig + QStringLiteral("config/datasrc.vts")));
    // Later calls stay at the end.
    EXPECT_EQ(TDataSource_Definition::Create(*config)->FSourceType, NO_MORE_DATASRC);
}

TEST_F(DataSourceTest, UnreadableCalibrationSheetLeavesChannelsUncalibrated) {
    writeFile(QStringLiteral("config/ioxsrc.vts"), "PK\x03\x04 a broken zip");
    sources({source(4, 1, 3), source(1, 2, 0)});
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0]->MaxRawValueIndex, 0);
    EXPECT_DOUBLE_EQ(defs[0]->GetRawValue(1), -999.0);
    ASSERT_EQ(messages->recorded.size(), 1u);
    EXPECT_TRUE(messages->recorded[0].text.contains(rig + QStringLiteral("config/ioxsrc.vts")));
}

TEST_F(DataSourceTest, ExerciseSheetIsNamedInItsMessages) {
    Rows g = generalSheet();
    set(g, 8, 1, T("EXERCISE ID"));
    set(g, 8, 2, N(1));
    set(g, 9, 1, T("Only"));
    set(g, 9, 7, T("config\\datasrc2.vts"));
    writeSheet(QStringLiteral("config/general.vts"), g);
    writeSheet(QStringLiteral("config/datasrc2.vts"), {source(1, 1, 0), source(77, 1, 0)});
    const auto defs = createAll();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_TRUE(messages->anyContains(QStringLiteral("Error at row 2 in datasrc2.vts")));
}

} // namespace

/*
 * Turns the rows of the rig's data-source sheet into definition objects, one per call of Create,
 * and adds up on the rig configuration what the rows imply: counts per kind, channel name and
 * number lists, expansion and single-ended flags. The row position lives in the configuration, so
 * calls must run in sheet order; the first one loads both workbooks and clears the totals. The
 * columns list must be read before that, because each row's column is checked against it. Channel
 * rows also get their calibration pairs, which the two getters hand out by 1-based index.
 */
#include "rig/datasourcedef.h"

#include "platform/services/messages.h"
#include "platform/services/rounding.h"
#include "platform/workbook/fileio.h"
#include "rig/rigcfg.h"

#include <QFileInfo>

namespace tessary {
namespace {

// Stands for "no such pair". A table may hold the same number as a real value, so compare the
// index with MaxRawValueIndex where the difference matters.
constexpr double NoCalibration = -999.0;

// Sheet code n (1..41) -> kind; index 0 unused.
constexpr data_Source_types KindOfCode[] = {
    NO_MORE_DATASRC,
    FIXED_DATASRC,               // 1
    TIME_DATASRC,                // 2
    ETIME_DATASRC,               // 3
    IOX_DATASRC,                 // 4
    MANINP_DATASRC,              // 5
    SAMPLE_DATASRC,              // 6
    TEXT_DATASRC,                // 7
    OPTION_DATASRC,              // 8
    ANALOGUE_OUT_DATASRC,        // 9
    FRAME_DATASRC,               // 10
    DIGITAL_OUT_DATASRC,         // 11
    DIGITAL_IN_DATASRC,          // 12
    CONTROLLER_DATASRC,          // 13
    CONDUCTIVITY_DATASRC,        // 14
    CONDUCTIVITY_OPTION_DATASRC, // 15
    WATCHDOG_DATASRC,            // 16
    HEATER_CONTROLLER_DATASRC,   // 17
    VARIMAGE1_DATASRC,           // 18
    VARIMAGE2_DATASRC,           // 19
    VARIMAGE3_DATASRC,           // 20
    GATE_DATASRC,                // 21
    ALARM_DATASRC,               // 22
    SCADA_MODULE,                // 23
    REMOTE_SETPOINT_DATASRC,     // 24
    VARIMAGE4_DATASRC,           // 25
    PUMPTIMER_DATASRC,           // 26
    BURST_DATASRC,               // 27
    FREQUENCY_DATASRC,           // 28
    DAC_DATASRC,                 // 29
    REZERO_DATASRC,              // 30
    STORE_DATASRC,               // 31
    MAX_DATASRC,                 // 32
    SWITCH_DATASRC,              // 33
    FLIP_DATASRC,                // 34
    VARIMAGE5_DATASRC,           // 35
    IOX7_WATCHDOG_DATASRC,       // 36
    IOX7_IDENTIFIER_DATASRC,     // 37
    TWIN_FREQS_DATASRC,          // 38
    ACCUMULATOR_CONTROL_DATASRC, // 39
    STORE_OFFSET_DATASRC,        // 40
    WARNING_DATASRC,             // 41
};
// Follows the table's size, 42 elements giving 41. Sheet codes are not enum ordinals: code 4 is
// IOX_DATASRC, whose ordinal is 0, so a code must go through the table and not a cast.
constexpr int LastCode = static_cast<int>(std::size(KindOfCode)) - 1;

// Selects the rows that go through registerChannel and so get calibration. Digital inputs and
// outputs are left out; Create handles them itself.
bool isChannelKind(data_Source_types kind) {
    return kind == IOX_DATASRC || kind == CONDUCTIVITY_DATASRC || isAnalogueOutputKind(kind);
}

// First use: load the data-source and calibration sheets and reset the rig-wide values
// the definitions build up.
void startDefinitions(TRigConfig& config, TDataSource_Definition& def) {
    // The counters and lists below only grow while rows are read, so they must be cleared before
    // row 1 is counted.
    config.Using_IOX = false;
    config.Using_EXP = false;
    config.MaxSourceColumn = 0;
    config.InputChannelNames.clear();
    config.InputChannelNumbers.clear();
    config.OutputChannelNames.clear();
    config.OutputChannelNumbers.clear();
    config.DAC_Count = config.Input_Count = config.Output_Count = config.Controller_Count = 0;
    // Stays true unless a STORE_OFFSET_DATASRC row turns up; countKind then clears it.
    config.ReleaseOffsetMenu = true;

    // Replaces whatever workbook the configuration held here, so a sheet reference taken from the
    // earlier one is no longer valid.
    config.VCF1Ctrl1 = std::make_unique<wb::Workbook>();
    const wb::ReadResult src = wb::readWorkbook(config.DataSrc_Spreadsheet, *config.VCF1Ctrl1);
    // Only the first definition carries the reader's file type; later ones keep the default 1.
    def.TypeOfFile = static_cast<qint16>(src.type);
    // After a failed read this flag makes each later Create return an end marker at once, without
    // trying the file or reporting it again.
    config.DataSourceSheetRead = src.ok;
    if (!src.ok)
        showError(QStringLiteral("Error reading the data-source sheet %1.\r%2\rThe rig's "
                                 "variables are not shown.")
                      .arg(config.DataSrc_Spreadsheet, src.error));

    // Without calibration rows the sources still run, uncalibrated.
    config.VCF1Ctrl2 = std::make_unique<wb::Workbook>();
    const wb::ReadResult cal = wb::readWorkbook(config.IOXSrc_Spreadsheet, *config.VCF1Ctrl2);
    if (!cal.ok) {
        // Drops whatever the failed read left behind, yet keeps the pointer set: Create treats a
        // null calibration workbook as the end of the list.
        config.VCF1Ctrl2 = std::make_unique<wb::Workbook>();
        showError(QStringLiteral("Error reading the calibration sheet %1.\r%2\rThe channels "
                                 "are used without calibration.")
                      .arg(config.IOXSrc_Spreadsheet, cal.error));
    }
}

// The sheet's column order differs from the field order: data position is in 5 and 6, label
// position in 7 and 8, then long, short and units text in 9, 10 and 11. Whole numbers are rounded
// half to even, so 2.5 becomes 2 and 3.5 becomes 4.
void readColumns(const wb::Sheet& s, int n, TDataSource_Definition& def) {
    def.FColumn = roundHalfEven(s.number(n, 2));
    def.FIOX_Channel = roundHalfEven(s.number(n, 3));
    def.FMimicLabel_X_Pos = roundHalfEven(s.number(n, 7));
    def.FMimicLabel_Y_Pos = roundHalfEven(s.number(n, 8));
    def.FMimicData_X_Pos = roundHalfEven(s.number(n, 5));
    def.FMimicData_Y_Pos = roundHalfEven(s.number(n, 6));
    def.FMimic_Item_Width = roundHalfEven(s.number(n, 13));
    def.FInitialVal = s.number(n, 4);
    def.FLongLabelText = s.text(n, 9);
    def.FUnitsLabelText = s.text(n, 11);
    def.FShortLabelText = s.text(n, 10);
    if (s.maxCol() >= 12)
        def.FHintText = s.text(n, 12);
}

// Output_Count can be smaller than the output channel lists: heater controllers, remote setpoints
// and DACs join the lists but are not counted as outputs here. Likewise conductivity rows join the
// input lists without raising Input_Count.
void countKind(TRigConfig& config, data_Source_types kind) {
    switch (kind) {
    case IOX_DATASRC:
        ++config.Input_Count;
        break;
    case ANALOGUE_OUT_DATASRC:
    case DIGITAL_OUT_DATASRC:
        ++config.Output_Count;
        break;
    case CONTROLLER_DATASRC:
        ++config.Controller_Count;
        break;
    case SCADA_MODULE:
        config.UsingSCADA = true;
        break;
    case FREQUENCY_DATASRC:
        ++config.FreqCount;
        break;
    case DAC_DATASRC:
        ++config.DAC_Count;
        break;
    case STORE_OFFSET_DATASRC:
        config.ReleaseOffsetMenu = false;
        break;
    default:
        break;
    }
}

// The first calibration row keyed by the channel; pairs 1 and 2 always count, from pair 3
// on a pair of two zeros ends the table.
void lookUpCalibration(const wb::Sheet& cal, TDataSource_Definition& def) {
    def.MaxRawValueIndex = 0;
    // Column 1 is the key and pair k sits in columns 2k and 2k + 1, so 7 used columns give 3
    // pairs. The cap keeps k inside the arrays, whose last element is 20.
    const int pairs = std::min(cal.lastCol() / 2, MaxCalibrationPairs);
    for (int row = 1; row <= cal.lastRow(); ++row) {
        // A blank key cell reads as 0 but is no calibration row of channel 0.
        if (cal.value(row, 1).isEmpty() || cal.number(row, 1) != def.FIOX_Channel)
            continue;
        for (int k = 1; k <= pairs; ++k) {
            ++def.MaxRawValueIndex;
            def.FProcessedValue[static_cast<size_t>(k)] = cal.number(row, 2 * k);
            def.FRawValue[static_cast<size_t>(k)] = cal.number(row, 2 * k + 1);
            if (k >= 3 && def.FProcessedValue[static_cast<size_t>(k)] == 0.0 &&
                def.FRawValue[static_cast<size_t>(k)] == 0.0) {
                // Takes back the pair just counted: if pair 4 is the first zero pair, the index
                // went to 4 and returns to 3, and the zeros stored in element 4 stay out of the
                // getters' reach.
                --def.MaxRawValueIndex;
                break;
            }
        }
        // Further rows with the same key are ignored.
        return;
    }
}

void registerChannel(TRigConfig& config, TDataSource_Definition& def) {
    const data_Source_types kind = def.FSourceType;
    // Keeps the sheet's own number, because the range tests below need it after the field may have
    // been made negative.
    const int channel = def.FIOX_Channel;
    config.Using_IOX = true;
    if (channel >= 100 && channel <= 198 && kind != DAC_DATASRC &&
        kind != HEATER_CONTROLLER_DATASRC && kind != REMOTE_SETPOINT_DATASRC) {
        config.Using_EXP = true;
        config.MasterValues.WideStatusPanel2 = true;
    }
    // One such channel is enough to switch the whole master to single-ended;
    // GetrigConfIOXmodeMaster then gives 1 instead of 2.
    if (channel >= 8 && channel <= 15)
        config.UsingSingleEndedChannels = true;
    if (channel >= 108 && channel <= 115)
        config.UsingSingleEndedChannelsForSlave = true;
    if (isAnalogueOutputKind(kind)) {
        // Output 0 becomes -1 and output 2 becomes -3, so an output never shares a number with an
        // input, not even at channel 0.
        def.FIOX_Channel = -(channel + 1);
        config.OutputChannelNames << def.FLongLabelText;
        config.OutputChannelNumbers << def.FIOX_Channel;
    } else {
        config.InputChannelNames << def.FLongLabelText;
        config.InputChannelNumbers << def.FIOX_Channel;
    }
    // Must follow the renumbering: the calibration sheet is searched by the final number, so
    // output 2 needs a row keyed -3.
    lookUpCalibration(config.VCF1Ctrl2->sheet(1), def);
}

} // namespace

data_Source_types dataSourceTypeForCode(int code) {
    return code >= 1 && code <= LastCode ? KindOfCode[code] : NO_MORE_DATASRC;
}

bool isAnalogueOutputKind(data_Source_types kind) {
    return kind == ANALOGUE_OUT_DATASRC || kind == HEATER_CONTROLLER_DATASRC ||
           kind == REMOTE_SETPOINT_DATASRC || kind == DAC_DATASRC;
}

std::unique_ptr<TDataSource_Definition> TDataSource_Definition::Create(TRigConfig& config) {
    for (;;) {
        auto def = std::make_unique<TDataSource_Definition>();
        // Counts each row tried, including skipped rows and calls past the end, so n is always the
        // sheet row. Nothing here sets it back; another pass over the sheet needs it at 0 again.
        const int n = ++config.DefinitionsCreated;
        def->Row = n;
        if (n == 1)
            startDefinitions(config, *def);
        if (!config.DataSourceSheetRead || !config.VCF1Ctrl1 || !config.VCF1Ctrl2 ||
            config.VCF1Ctrl1->sheet(1).lastRow() < n)
            return def; // NO_MORE_DATASRC

        const wb::Sheet& s = config.VCF1Ctrl1->sheet(1);
        const QString file = QFileInfo(config.DataSrc_Spreadsheet).fileName();
        const int code = roundHalfEven(s.number(n, 1));
        def->FSourceType = dataSourceTypeForCode(code);
        // A blank or unknown code is reported, and the definition is returned with its texts
        // filled but with the kind that also marks the end of the list.
        if (def->FSourceType == NO_MORE_DATASRC)
            showInformation(QStringLiteral("Error at row %1 in %2").arg(n).arg(file));
        readColumns(s, n, *def);
        if (def->FSourceType == NO_MORE_DATASRC)
            return def;

        // The column indexes the columns list: a row pointing outside it is left out.
        const auto columns = static_cast<qint64>(config.ColumnsList().size());
        if (def->FColumn < 0 || def->FColumn >= columns) {
            showError(QStringLiteral("Error at row %1 in %2: column %3 is not in the columns "
                                     "list (0 to %4). The row is left out.")
                          .arg(n)
                          .arg(file)
                          .arg(def->FColumn)
                          .arg(columns - 1));
            // Discards the definition before any count or channel list has seen it; the next turn
            // takes the following row.
            continue;
        }

        countKind(config, def->FSourceType);
        if (isChannelKind(def->FSourceType))
            registerChannel(config, *def);
        else if (def->FSourceType == DIGITAL_IN_DATASRC)
            config.Using_IOX = true;
        else if (def->FSourceType == DIGITAL_OUT_DATASRC) {
            // A digital output keeps its channel number as written and gets no calibration.
            config.Using_IOX = true;
            config.OutputChannelNames << def->FLongLabelText;
            config.OutputChannelNumbers << def->FIOX_Channel;
        }
        return def;
    }
}

// The range test also protects the array: MaxRawValueIndex never exceeds 20, so 0, negative and
// too large k return the marker without indexing.
double TDataSource_Definition::GetRawValue(int k) const {
    return k >= 1 && k <= MaxRawValueIndex ? FRawValue[static_cast<size_t>(k)] : NoCalibration;
}

double TDataSource_Definition::GetProcessedValue(int k) const {
    return k >= 1 && k <= MaxRawValueIndex ? FProcessedValue[static_cast<size_t>(k)]
                                           : NoCalibration;
}

} // namespace tessary

#pragma once
// One row of the data-source sheet (datasrc.vts), converted into typed fields, with the
// calibration table of its channel from the calibration sheet (ioxsrc.vts).

#include <QString>
#include <array>
#include <memory>

namespace tessary {

class TRigConfig;

// Ordinals matter: sources and sheets refer to them.
enum data_Source_types : int {
    IOX_DATASRC,                 // 0
    ALARM_DATASRC,               // 1
    MANINP_DATASRC,              // 2
    GATE_DATASRC,                // 3
    FIXED_DATASRC,               // 4
    TIME_DATASRC,                // 5
    ETIME_DATASRC,               // 6
    SAMPLE_DATASRC,              // 7
    TEXT_DATASRC,                // 8
    OPTION_DATASRC,              // 9
    ANALOGUE_OUT_DATASRC,        // 10
    HEATER_CONTROLLER_DATASRC,   // 11
    FRAME_DATASRC,               // 12
    DIGITAL_OUT_DATASRC,         // 13
    VARIMAGE1_DATASRC,           // 14
    VARIMAGE2_DATASRC,           // 15
    VARIMAGE3_DATASRC,           // 16
    DIGITAL_IN_DATASRC,          // 17
    CONTROLLER_DATASRC,          // 18
    CONDUCTIVITY_DATASRC,        // 19
    CONDUCTIVITY_OPTION_DATASRC, // 20
    WATCHDOG_DATASRC,            // 21
    SCADA_MODULE,                // 22
    REMOTE_SETPOINT_DATASRC,     // 23
    NO_MORE_DATASRC,             // 24: end of the list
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

// The kind for a sheet code 1..41; NO_MORE_DATASRC for any other code.
data_Source_types dataSourceTypeForCode(int code);
// True for the four kinds whose channel is an analogue output, held as -(channel + 1).
bool isAnalogueOutputKind(data_Source_types kind);

constexpr int MaxCalibrationPairs = 20;

class TDataSource_Definition {
public:
    // Reads the next row of the rig's data-source sheet (row = number of definitions
    // created so far through `config`, this one included) and updates the rig-wide
    // counters and channel lists of `config`. The first call loads the data-source and
    // calibration sheets. A row whose column lies outside the columns list is reported and
    // skipped: the next row is read instead.
    static std::unique_ptr<TDataSource_Definition> Create(TRigConfig& config);

    qint16 TypeOfFile = 1;
    data_Source_types FSourceType = NO_MORE_DATASRC;
    qint32 FColumn = 0;
    qint32 FIOX_Channel = 0;
    qint32 FMimicLabel_X_Pos = 0;
    qint32 FMimicLabel_Y_Pos = 0;
    QString FUnitsLabelText;
    QString FShortLabelText;
    QString FLongLabelText;
    QString FHintText;
    qint32 FMimicData_X_Pos = 0;
    qint32 FMimicData_Y_Pos = 0;
    qint32 FMimic_Item_Width = 0;
    double FInitialVal = 0.0;
    qint32 MaxRawValueIndex = 0;
    // Index 1..20 used; element 0 is unused so that pair k is element k.
    std::array<double, MaxCalibrationPairs + 1> FRawValue{};
    std::array<double, MaxCalibrationPairs + 1> FProcessedValue{};

    int Row = 0; // the sheet row this definition was read from

    // Calibration pair k (1-based); -999 when k is beyond MaxRawValueIndex (or below 1).
    double GetRawValue(int k) const;
    double GetProcessedValue(int k) const;
};

} // namespace tessary

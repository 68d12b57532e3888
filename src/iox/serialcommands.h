#pragma once
// The text commands of the virtual COM link, the apparatus identity read from an IOX7's
// inputs, and the high-speed scan command built from a scan configuration. Pure: bytes
// out, no ports.
//
// A command is ASCII ending in CR; numbers are decimal without leading zeros.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tessary {

enum class TIOXInputMode { NONE, SE, DIFF };
enum class TApdComPortRole { na, ms, sl };
enum class TypeTrigger { Software, OnDI, OnAI };

// The rig settings' input-mode code (1 single-ended, 2 differential, else none).
TIOXInputMode inputModeFromRig(int code);
// Analogue records that make up one "IA" answer: 16 single-ended, 8 differential, else 0.
int analogueRecordCount(TIOXInputMode mode);
// "SE", "DIFF", "NONE" (the settings dialog's input-mode label).
QString inputModeText(TIOXInputMode mode);

// One analogue record as the card writes it: an optional sign and a decimal count without
// leading zeros, -2048..2047. Nothing for any other text (line noise, two records run
// together, a lost digit's neighbour).
std::optional<int> analogueReading(QStringView record);
// The readings of one analogue line (" r0 r1 ...", a space before each record) by input;
// a record that is not a reading keeps its place as nothing, so no later input moves.
std::vector<std::optional<int>> analogueReadings(QStringView line);

// Apparatus identity, read from digital inputs 2..5 of an IOX7.
enum class TCaptureID {
    nothing,
    QH20,
    QH21,
    QH22,
    QK85,
    QH23,
    QH24,
    QH20C,
    QH12,
    QH11,
    QH10,
    spare1,
    QH3X,
    spare2,
    spare3,
    spare4
};
// The identity carried by an input byte: in2 + 2·in3 + 4·in4 + 8·in5.
TCaptureID captureIDFromInputs(int inputs);
QString captureIDName(TCaptureID id);
// As the name, except that the four spare values all read "spare".
QString captureIDDisplayText(TCaptureID id);

namespace vcom {

inline const QByteArray COR = QByteArrayLiteral("COR\r");
inline const QByteArray DI = QByteArrayLiteral("DI\r");
inline const QByteArray DI1 = QByteArrayLiteral("DI1\r");
inline const QByteArray DI3 = QByteArrayLiteral("DI3\r");
inline const QByteArray IA = QByteArrayLiteral("IA\r");
inline const QByteArray IM1 = QByteArrayLiteral("IM1\r"); // differential
inline const QByteArray IM2 = QByteArrayLiteral("IM2\r"); // single-ended
inline const QByteArray WatchdogOn = QByteArrayLiteral("DO1,128\r");
inline const QByteArray WatchdogOff = QByteArrayLiteral("DO1,0\r");

// "-2048" … "-1", "0", "+1" … "+2047"; above 2047 "+2047"; below -2048 nothing is sent.
std::optional<QByteArray> analogueValueText(int v);
// "O" + n + value text + CR; nothing when the value is not sent.
std::optional<QByteArray> setAnalogueOutput(int n, int v);
QByteArray readAnalogueInput(int n);      // "I" + n
QByteArray setDigitalOutputs(int b);      // "DO" + b (IOX5)
QByteArray setDigitalOutputByte0(int b);  // "DO0," + b (IOX7, lines 0..7)
QByteArray setDigitalOutputByte1(int b);  // "DO1," + b (IOX7, lines 8..15, bit 7 watchdog)
QByteArray setInputMode(TIOXInputMode m); // "IM2" SE, "IM1" DIFF, empty for NONE
QByteArray setFilter(int n);              // "F" + n
QByteArray frequencyCount(int n);         // "C" + n
// The data transfer after a scan: "T4," + 2·NOS, or "T" + start + "," + 2·NOS.
QByteArray transfer(int NOS);
QByteArray transferFrom(int start, int NOS);
// Inverter frame through the IOX7: "IMO," + frame, no CR added.
QByteArray inverterPassThrough(const QByteArray& frame);

// Error markers sent in place of a scope command that cannot be built.
inline const QByteArray ErrorOutOfRange = QByteArrayLiteral("ERRSCMDOUT");
inline const QByteArray ErrorDifferential = QByteArrayLiteral("ERRSCMDEXC");

} // namespace vcom

// One high-speed scan: two inputs, a trigger and the sampling parameters.
class TScopeCnfg {
public:
    void set_iox7mode(bool on = true) { f_is_iox7mode = on; }
    // The defaults of the scope tool: 2048 samples, delay 666, SM 1000.
    void SetKwDef();

    // The command for the configured card generation. Each build sets ErrorFlag when the
    // configuration is out of range; the text is then an error marker + CR.
    QByteArray ScopeCmd();
    QByteArray ScopeCmd_iox5();
    // As the IOX5 form with the fourth character one higher ("HS33" -> "HS34").
    QByteArray ScopeCmd_iox7();

    TIOXInputMode InputMode = TIOXInputMode::SE;
    TypeTrigger TrType = TypeTrigger::Software;
    int TrLevel = 0;
    int PSC = 4096;
    int TrChl = 0;
    int CH1 = -1;
    int CH2 = -1;
    int NOS = 0;
    int ISD = 0;
    int SM = 0;
    bool ErrorFlag = false;

private:
    bool f_is_iox7mode = false;
};

} // namespace tessary

/*
 * Turns numbers and settings into the ASCII commands of the serial link, and turns the card's
 * analogue text and input bits back into values. Most builders go through one helper that joins a
 * name, a decimal number and CR. Values that must not be sent come back as an empty optional,
 * which the caller has to test before writing. The scan command instead reports a bad
 * configuration through ErrorFlag and an error marker in its text. Apart from that flag and the
 * settings held in TScopeCnfg, no state is kept between calls.
 */
#include "iox/serialcommands.h"

#include <array>

namespace tessary {

namespace {

constexpr int LowestOutputValue = -2048;
constexpr int HighestOutputValue = 2047;
constexpr int LowestReading = -2048;
constexpr int HighestReading = 2047;
// Highest channel numbers, counted from 0: they match the 16 single-ended and 8 differential
// records of analogueRecordCount.
constexpr int LastAnalogueInput = 15;
constexpr int LastDifferentialInput = 7;
constexpr int LastDigitalInput = 7;

QByteArray number(int n) {
    return QByteArray::number(n);
}

QByteArray command(const char* name, int n) {
    return QByteArray(name) + number(n) + '\r';
}

} // namespace

TIOXInputMode inputModeFromRig(int code) {
    switch (code) {
    case 1:
        return TIOXInputMode::SE;
    case 2:
        return TIOXInputMode::DIFF;
    default:
        return TIOXInputMode::NONE;
    }
}

int analogueRecordCount(TIOXInputMode mode) {
    switch (mode) {
    case TIOXInputMode::SE:
        return 16;
    case TIOXInputMode::DIFF:
        return 8;
    case TIOXInputMode::NONE:
        break;
    }
    return 0;
}

QString inputModeText(TIOXInputMode mode) {
    switch (mode) {
    case TIOXInputMode::SE:
        return QStringLiteral("SE");
    case TIOXInputMode::DIFF:
        return QStringLiteral("DIFF");
    case TIOXInputMode::NONE:
        break;
    }
    return QStringLiteral("NONE");
}

std::optional<int> analogueReading(QStringView record) {
    // Also bounds the sum below: four digits reach 9999 at most, so magnitude cannot overflow.
    constexpr qsizetype MaxDigits = 4; // "2048"
    QStringView digits = record;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.sliced(1);
    // Refuses "", a lone sign, "12345" and "007", while a plain "0" passes.
    if (digits.isEmpty() || digits.size() > MaxDigits ||
        (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    int magnitude = 0;
    for (const QChar ch : digits) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (ch.unicode() - u'0');
    }
    // The sign is applied before the range test because the range is lopsided: "-2048" is a
    // reading, "2048" is not.
    const int value = record.front() == u'-' ? -magnitude : magnitude;
    if (value < LowestReading || value > HighestReading)
        return std::nullopt;
    return value;
}

std::vector<std::optional<int>> analogueReadings(QStringView line) {
    std::vector<std::optional<int>> readings;
    // Records never hold a space (the receive path keeps printable text only), so every
    // space but the leading one separates two records, empty ones included.
    if (line.startsWith(u' '))
        line = line.sliced(1);
    // Tokenizing an empty text would still yield one empty record, so a blank line has to return
    // here to give no readings. By contrast " 12  -5" gives 12, nothing, -5.
    if (line.isEmpty())
        return readings;
    for (const QStringView record : line.tokenize(u' '))
        readings.push_back(analogueReading(record));
    return readings;
}

TCaptureID captureIDFromInputs(int inputs) {
    // The mask drops inputs 6 and up: 84 (inputs 2, 4 and 6 set) shifts to 21, and 21 & 15 is 5,
    // QH23.
    return TCaptureID((inputs >> 2) & 0x0F);
}

QString captureIDName(TCaptureID id) {
    // Indexed by the enumerator's value, so the order must follow TCaptureID exactly; the mask
    // keeps the index inside the 16 entries.
    static const std::array<const char*, 16> names{
        "nothing", "QH20", "QH21", "QH22",   "QK85", "QH23",   "QH24",   "QH20C",
        "QH12",    "QH11", "QH10", "spare1", "QH3X", "spare2", "spare3", "spare4"};
    return QString::fromLatin1(names[std::size_t(id) & 0x0F]);
}

QString captureIDDisplayText(TCaptureID id) {
    switch (id) {
    case TCaptureID::spare1:
    case TCaptureID::spare2:
    case TCaptureID::spare3:
    case TCaptureID::spare4:
        return QStringLiteral("spare");
    default:
        return captureIDName(id);
    }
}

namespace vcom {

// The two ends are treated differently: 5000 is lowered to "+2047", but -2049 yields nothing. Only
// values above zero get a plus sign.
std::optional<QByteArray> analogueValueText(int v) {
    if (v < LowestOutputValue)
        return std::nullopt;
    if (v > HighestOutputValue)
        v = HighestOutputValue;
    return v > 0 ? '+' + number(v) : number(v);
}

std::optional<QByteArray> setAnalogueOutput(int n, int v) {
    const std::optional<QByteArray> value = analogueValueText(v);
    if (!value)
        return std::nullopt;
    // setAnalogueOutput(3, 150) gives "O3+150" and CR.
    return 'O' + number(n) + *value + '\r';
}

QByteArray readAnalogueInput(int n) {
    return command("I", n);
}

QByteArray setDigitalOutputs(int b) {
    return command("DO", b);
}

QByteArray setDigitalOutputByte0(int b) {
    return command("DO0,", b);
}

QByteArray setDigitalOutputByte1(int b) {
    return command("DO1,", b);
}

QByteArray setInputMode(TIOXInputMode m) {
    switch (m) {
    case TIOXInputMode::SE:
        return IM2;
    case TIOXInputMode::DIFF:
        return IM1;
    case TIOXInputMode::NONE:
        break;
    }
    return {};
}

QByteArray setFilter(int n) {
    return command("F", n);
}

QByteArray frequencyCount(int n) {
    return command("C", n);
}

QByteArray transfer(int NOS) {
    // Two units are requested per sample: 2048 samples give "T4,4096". The result equals
    // transferFrom(4, NOS).
    return command("T4,", 2 * NOS);
}

QByteArray transferFrom(int start, int NOS) {
    return 'T' + number(start) + ',' + number(2 * NOS) + '\r';
}

QByteArray inverterPassThrough(const QByteArray& frame) {
    return QByteArrayLiteral("IMO,") + frame;
}

} // namespace vcom

// Leaves channels and trigger as they are. CH1 and CH2 start at -1, which ScopeCmd_iox5 rejects,
// so they must be set before a scan command can be built.
void TScopeCnfg::SetKwDef() {
    NOS = 2048;
    ISD = 666;
    SM = 1000;
}

QByteArray TScopeCnfg::ScopeCmd() {
    return f_is_iox7mode ? ScopeCmd_iox7() : ScopeCmd_iox5();
}

// The trigger picks the pair of codes and single-ended input the odd one of it. A software
// trigger, single-ended, on channels 0 and 1 with the SetKwDef values gives "HS33,0,1,666,2048"
// and CR.
QByteArray TScopeCnfg::ScopeCmd_iox5() {
    ErrorFlag = false;
    const bool se = InputMode == TIOXInputMode::SE;
    QByteArray cmd = QByteArrayLiteral("HS");
    switch (TrType) {
    case TypeTrigger::Software:
        cmd += se ? "33" : "32";
        break;
    case TypeTrigger::OnDI:
        cmd += se ? "65" : "64";
        break;
    case TypeTrigger::OnAI:
        cmd += se ? "17" : "16";
        break;
    }
    const auto outside = [](int v, int last) { return v < 0 || v > last; };
    if (outside(CH1, LastAnalogueInput) || outside(CH2, LastAnalogueInput) ||
        (TrType == TypeTrigger::OnDI && outside(TrChl, LastDigitalInput))) {
        // Replaces the code begun above. This test comes first, so in differential mode channel 16
        // yields ErrorOutOfRange and channel 9 ErrorDifferential.
        cmd = vcom::ErrorOutOfRange;
        ErrorFlag = true;
    } else if (InputMode == TIOXInputMode::DIFF &&
               (CH1 > LastDifferentialInput || CH2 > LastDifferentialInput)) {
        cmd = vcom::ErrorDifferential;
        ErrorFlag = true;
    } else {
        // The last common field depends on the trigger: PSC for an analogue trigger, otherwise
        // NOS. Digital and analogue triggers then add one more field, the trigger channel or
        // level.
        cmd += ',' + number(CH1) + ',' + number(CH2) + ',' + number(ISD) + ',' +
               number(TrType == TypeTrigger::OnAI ? PSC : NOS);
        if (TrType == TypeTrigger::OnDI)
            cmd += ',' + number(TrChl);
        else if (TrType == TypeTrigger::OnAI)
            cmd += ',' + number(TrLevel);
    }
    return cmd + '\r';
}

QByteArray TScopeCnfg::ScopeCmd_iox7() {
    QByteArray cmd = ScopeCmd_iox5();
    // Index 3 is the second digit of the scan code. The codes end in 2 to 7, so adding one never
    // carries into the first digit: "HS17" becomes "HS18".
    cmd[3] = char(cmd[3] + 1);
    return cmd;
}

} // namespace tessary

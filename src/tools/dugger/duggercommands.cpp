/*
 * Turns control settings into the link's command texts through the vcom encoders, limits scope
 * inputs by wiring, and picks a card's identification out of raw received bytes, keeping no state
 * between calls.
 */
#include "tools/dugger/duggercommands.h"

#include <QRegularExpression>

namespace tessary::dugger {

namespace {
constexpr char IdentificationType = char(0x9D);
constexpr int ScopeInputsSE = 15;
constexpr int ScopeInputsDIFF = 7;
} // namespace

QByteArray digitalOutputs(const std::array<bool, 8>& lines) {
    int b = 0;
    for (std::size_t n = 0; n < lines.size(); ++n)
        b |= lines[n] ? 1 << n : 0;
    return vcom::setDigitalOutputs(b);
}

std::optional<QByteArray> analogueOutput(int n, int value) {
    return vcom::setAnalogueOutput(n, value);
}

QByteArray readAnalogue(int n) {
    return vcom::readAnalogueInput(n);
}

QByteArray readFrequency(int n) {
    return vcom::frequencyCount(n);
}

QByteArray setFilter(int value) {
    return vcom::setFilter(value);
}

int scopeInputMax(TIOXInputMode mode) {
    return mode == TIOXInputMode::DIFF ? ScopeInputsDIFF : ScopeInputsSE;
}

int scopeInputFor(int value, TIOXInputMode mode) {
    // An input of 12 stays 12 single-ended but becomes 0 in differential wiring, where 7 is the
    // highest.
    return value > scopeInputMax(mode) ? 0 : value;
}

std::optional<QString> cardIdentification(const QByteArray& received) {
    const QByteArray end = QByteArray(1, IdentificationType) + '\r';
    const qsizetype at = received.lastIndexOf(end);
    if (at < 0)
        return std::nullopt;
    // For "x\rFW3.20:IOX7:0;" plus the end mark, at is 16 and the earlier CR is at 1, so the
    // payload starts at 2. Without an earlier CR, -1 + 1 starts it at 0.
    const qsizetype start = received.lastIndexOf('\r', at - 1) + 1;
    const QString payload = QString::fromLatin1(received.mid(start, at - start));
    // Anchored only at its end, so noise before "FW" on the same line is left out of the captured
    // text.
    static const QRegularExpression form(QStringLiteral("FW\\d+\\.\\d+:IOX\\d:\\d;$"));
    const QRegularExpressionMatch match = form.match(payload);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured();
}

} // namespace tessary::dugger

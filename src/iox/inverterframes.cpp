/*
 * Builds the inverter's request frames and takes its replies apart by fixed positions, with one
 * checksum routine serving both directions. A reply goes through parseReply first, and its data
 * field then through programNumber and programName.
 */
#include "iox/inverterframes.h"

#include "iox/serialcommands.h"
#include "platform/services/rounding.h"

#include <QChar>

namespace tessary::inverter {

QByteArray checksum(QByteArrayView bytes) {
    unsigned sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    return QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray requestFrame(QByteArrayView text, QByteArrayView station) {
    QByteArray f(1, SOH);
    f += station;
    f += ENQ;
    f += text;
    f += ETX;
    // The SOH is left out and the ETX included. For RJ01 0000 to station 01 the codes add up to
    // 0x246, so the frame ends in 46.
    f += checksum(QByteArrayView(f).sliced(1));
    return f;
}

QByteArray readRequest(QByteArrayView functionCode, QByteArrayView station) {
    QByteArray text("R");
    text += functionCode;
    text += " 0000";
    return requestFrame(text, station);
}

std::optional<Reply> parseReply(QByteArrayView text) {
    if (text.size() < ReplyLength)
        return std::nullopt;
    // Positions: station 0-1, ACK or NAK 2, command 3-6, blank 7, data 8-11, ETX 12, checksum
    // 13-14. The fields are filled even when the checksum is wrong, so accepted must be checked
    // before they are used.
    const QByteArrayView f = text.last(ReplyLength);
    Reply r;
    r.station = f.first(2).toByteArray();
    r.checksumGood = f[12] == ETX && f.sliced(13, 2) == checksum(f.first(13));
    r.accepted = r.checksumGood && f[2] == ACK;
    r.command = f.sliced(3, 4).toByteArray();
    r.data = f.sliced(8, 4).toByteArray();
    return r;
}

std::optional<int> programNumber(Kind kind, QByteArrayView data) {
    if (data.size() != 4)
        return std::nullopt;
    int value = 0;
    for (const char c : data) {
        const int digit = QChar::fromLatin1(c).isDigit() ? c - '0'
                          : c >= 'A' && c <= 'F'         ? c - 'A' + 10
                          : c >= 'a' && c <= 'f'         ? c - 'a' + 10
                                                         : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    switch (kind) {
    case Kind::VXSM:
        return value;
    case Kind::VXR:
        // 00DC is 220 and gives program 22; 0019 is 25, and the tie 2.5 goes to 2.
        return roundHalfEven(value / 10.0);
    case Kind::Unknown:
        break;
    }
    return 0;
}

QString programName(int number) {
    constexpr int identities = int(TCaptureID::spare4) + 1;
    if (number >= 0 && number < identities)
        return captureIDDisplayText(TCaptureID(number));
    return QStringLiteral("program %1").arg(number);
}

} // namespace tessary::inverter

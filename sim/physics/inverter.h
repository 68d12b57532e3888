#pragma once
// A motor inverter on its serial link: answers the read frames of the identification
// (presence J01, type H10, program A05) as the two known inverter types do.

#include <QByteArray>
#include <QByteArrayView>

namespace tessary::sim {

enum class InverterType { None, VXSM, VXR };

class InverterModel {
public:
    InverterType type = InverterType::None;
    int program = 0; // apparatus number the inverter's program is written for
    QByteArray station = QByteArrayLiteral("01");
    bool silent = false;          // the inverter is fitted but never answers
    bool damagedChecksum = false; // every reply carries a wrong checksum

    // The reply to one request frame: SOH, station, ACK or NAK, command, function code,
    // blank, four hex digits, ETX, checksum. Empty when nothing answers (no inverter, a
    // damaged frame, another station).
    QByteArray answer(QByteArrayView request) const;

    // Request frame from command text such as "RJ01 0000": SOH, station, ENQ, text, ETX and
    // the two-digit checksum.
    static QByteArray requestFrame(QByteArrayView station, QByteArrayView text);
    // Sum of the character codes modulo 256 as two upper-case hexadecimal digits.
    static QByteArray checksum(QByteArrayView bytes);
};

} // namespace tessary::sim

#pragma once
// Frames of the motor inverter's serial protocol, carried by the IOX7's pass-through and by
// a fast legacy card: building read requests, checking replies, reading the program number.
// Bytes in, values out; no device, no timers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tessary::inverter {

inline constexpr char SOH = 0x01;
inline constexpr char ETX = 0x03;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr qsizetype RequestLength = 16;
inline constexpr qsizetype ReplyLength = 15; // without the SOH

enum class Kind { Unknown, VXSM, VXR };

// The sum of the character codes modulo 256, as two upper-case hexadecimal digits.
QByteArray checksum(QByteArrayView bytes);

// SOH, station, ENQ, the text ("RJ01 0000": command, function code, blank, data), ETX and the
// checksum of everything after the SOH.
QByteArray requestFrame(QByteArrayView text, QByteArrayView station = "01");
// A read request of the function code ("J01"): data "0000".
QByteArray readRequest(QByteArrayView functionCode, QByteArrayView station = "01");

struct Reply {
    QByteArray station;
    bool checksumGood = false;
    bool accepted = false; // ACK and the checksum good
    QByteArray command;    // command and function code echoed, "RJ01"
    QByteArray data;       // four hexadecimal digits as received
};
// The last 15 characters of a reply text; none when it is shorter.
std::optional<Reply> parseReply(QByteArrayView text);

// The program number a reply's data gives for the inverter kind: the value for a VXSM, a
// tenth of it (rounded, ties to even) for a VXR, 0 for an unknown kind. None when the data
// are not four hexadecimal digits.
std::optional<int> programNumber(Kind kind, QByteArrayView data);

// The apparatus a program number is written for, by the capture identities' names ("QH22");
// a number without an identity as "program N".
QString programName(int number);

} // namespace tessary::inverter

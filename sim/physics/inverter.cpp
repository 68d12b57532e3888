#include "sim/physics/inverter.h"

namespace tessary::sim {

namespace {

constexpr char SOH = 0x01;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr qsizetype RequestLength = 16;

} // namespace

QByteArray InverterModel::checksum(QByteArrayView bytes) {
    unsigned sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    return QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray InverterModel::requestFrame(QByteArrayView stationNo, QByteArrayView text) {
    QByteArray f;
    f += SOH;
    f += stationNo;
    f += ENQ;
    f += text;
    f += ETX;
    f += checksum(QByteArrayView(f).sliced(1));
    return f;
}

QByteArray InverterModel::answer(QByteArrayView request) const {
    if (type == InverterType::None || silent || request.size() < RequestLength)
        return {};
    const QByteArrayView f = request.first(RequestLength);
    if (f[0] != SOH || f[3] != ENQ || f[13] != ETX || f.sliced(1, 2) != station ||
        f.sliced(14, 2) != checksum(f.sliced(1, 13)))
        return {};
    const QByteArrayView command = f.sliced(4, 4); // "R" or "W" and the function code
    bool accepted = command.startsWith('R');
    QByteArray data = QByteArrayLiteral("0000");
    if (command == "RJ01") {
        data = QByteArrayLiteral("0001");
    } else if (command == "RH10") {
        accepted = type == InverterType::VXSM; // the VXR has no such function
    } else if (command == "RA05") {
        // A VXR keeps the program number in tenths.
        const int value = type == InverterType::VXR ? program * 10 : program;
        data = QByteArray::number(value & 0xFFFF, 16).toUpper().rightJustified(4, '0');
    } else {
        accepted = false;
    }
    QByteArray body = station;
    body += accepted ? ACK : NAK;
    body += command;
    body += ' ';
    body += data;
    body += ETX;
    QByteArray reply(1, SOH);
    reply += body;
    QByteArray sum = checksum(body);
    if (damagedChecksum)
        sum[1] = sum[1] == '0' ? '1' : '0';
    reply += sum;
    return reply;
}

} // namespace tessary::sim

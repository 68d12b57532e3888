#include "iox/datatriggers.h"

#include "iox/serialstatusdump.h"
#include "platform/serial/comport.h"
#include "platform/services/messages.h"

#include <algorithm>
#include <map>
#include <memory>

namespace tessary {

namespace {

constexpr char CR = '\r';
constexpr char FirstClean = '+'; // 0x2B; "*" (0x2A) just below marks a consumed buffer
constexpr char LastClean = 'z';  // 0x7A
const QByteArray Consumed = QByteArrayLiteral("*");
const QByteArray NoiseMarker = QByteArrayLiteral("?"); // no reading starts with it

// Type bytes in registration order; the log code of a reply is its type byte.
constexpr std::array<quint8, TDataTriggerRep::TriggerCount> TypeBytes{
    0x0B, 0x85, 0x9F, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E,
    0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x80, 0x81, 0x82, 0x83,
    0x84, 0xA0, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E};

bool isClean(char ch) {
    return ch >= FirstClean && ch <= LastClean;
}

// Whether the variant keeps a received byte in the clean text.
bool keeps(char ch, bool iox7) {
    return isClean(ch) && (iox7 || (ch != 'K' && ch != 'O'));
}

// An analogue record as it came over the line: the bytes since the previous CR, without
// the type byte and CR. The clean text drops unprintable bytes and so would hide line
// noise inside a record ("1" + noise + "23" reading as 123); such a record is marked so
// that it is not read.
QByteArray lineRecord(const QByteArray& raw, bool iox7) {
    QByteArray record = raw.chopped(std::min<qsizetype>(raw.size(), 2));
    record.remove(0, record.lastIndexOf(CR) + 1);
    const bool noisy = !std::all_of(record.cbegin(), record.cend(), isClean);
    record.removeIf([iox7](char ch) { return !keeps(ch, iox7); });
    return noisy ? NoiseMarker + record : record;
}

std::map<const QObject*, std::unique_ptr<TDataTriggerRep>>& registries() {
    static std::map<const QObject*, std::unique_ptr<TDataTriggerRep>> all;
    return all;
}

} // namespace

quint8 TDataTriggerRep::typeByte(int position) {
    return TypeBytes[std::size_t(position - 1)];
}

void TDataTriggerRep::regTriggers() {
    if (FPort == nullptr) {
        showError(QStringLiteral("Calling regTriggers on invalid TDataTriggerRep!"));
        return;
    }
    unregTriggers();
    for (int position = 1; position <= TriggerCount; ++position) {
        const QByteArray sequence = QByteArray(1, char(typeByte(position))) + CR;
        FtrHNDL[std::size_t(position - 1)] = FPort->AddDataTrigger(sequence, true);
        ++FRegisteredTriggers;
    }
    FValidTriggersSet = true;
}

void TDataTriggerRep::unregTriggers() {
    if (!FValidTriggersSet)
        return;
    FValidTriggersSet = false;
    for (int& handle : FtrHNDL) {
        if (FPort != nullptr)
            FPort->RemoveTrigger(handle);
        handle = 0;
        --FRegisteredTriggers;
    }
    if (FRegisteredTriggers != 0) {
        FRegisteredTriggers = 0;
        showError(QStringLiteral("Unbalanced Registered/Unregistered DataTriggers"));
    }
}

int TDataTriggerRep::positionOf(int handle) const {
    // Looked up rather than derived from the handle's arithmetic: handles keep rising
    // after each re-registration.
    for (std::size_t i = 0; i < FtrHNDL.size(); ++i) {
        if (FtrHNDL[i] == handle && handle != 0)
            return int(i) + 1;
    }
    return 0;
}

void TDataTriggerRep::logLine(int position, const QString& payload) {
    TAvailablePorts::LogDataIn(FPort, QString::number(typeByte(position)) + payload);
}

void TDataTriggerRep::processReply(int position, const QString& payload) {
    if (position != PosAnalogueRecords) {
        // Any other reply ends an "IA" answer. Records still collected come from one that
        // lost or gained a record on the line: kept, they would shift the channels of every
        // later answer.
        MainCardAIs.clear();
        FAIsTrCallsMain = 0;
        logLine(position, payload);
        return;
    }
    // One line per "IA" answer keeps a read cycle to a few dispatcher passes.
    MainCardAIs += u' ' + payload;
    ++FAIsTrCallsMain;
    if (FAIsTrCallsMain >= FAIxMainArraySize) {
        logLine(position, MainCardAIs);
        MainCardAIs.clear();
        FAIsTrCallsMain = 0;
    }
}

TDataTriggerRep& dataTriggerRepFor(TApdComPort& port) {
    auto& all = registries();
    auto it = all.find(&port);
    if (it == all.end()) {
        it = all.emplace(&port, std::make_unique<TDataTriggerRep>(&port)).first;
        QObject::connect(&port, &QObject::destroyed, [key = &port] { registries().erase(key); });
    }
    return *it->second;
}

void setAnalogueRecordCount(TApdComPort& port, TIOXInputMode mode) {
    TDataTriggerRep& rep = dataTriggerRepFor(port);
    rep.FAIxMainArraySize = analogueRecordCount(mode);
    rep.FAIsTrCallsMain = 0;
    rep.MainCardAIs.clear();
}

QByteArray printableText(const QByteArray& raw) {
    QByteArray out;
    for (const char ch : raw) {
        if (isClean(ch))
            out += ch;
    }
    return out;
}

void receiveCharacters(TApdComPort& port, int count, TReceiveBuffers& buffers, bool iox7) {
    QByteArray clean, raw;
    for (int i = 0; i < count; ++i) {
        const char ch = port.GetChar();
        raw += ch;
        if (keeps(ch, iox7))
            clean += ch;
    }
    if (buffers.clean == Consumed) {
        buffers.clean = clean;
        buffers.raw.clear();
    } else {
        buffers.clean += clean;
    }
    buffers.raw += raw;
}

void dataTriggerHit(TApdComPort& port, int handle, TReceiveBuffers& buffers, bool iox7) {
    TDataTriggerRep& rep = dataTriggerRepFor(port);
    if (!rep.FValidTriggersSet)
        return;
    const int position = rep.positionOf(handle);
    if (position == TDataTriggerRep::PosEndOfLine)
        return;
    const bool processed =
        position != 0 && (iox7 || (position != TDataTriggerRep::PosDigitalInputs3 &&
                                   position != TDataTriggerRep::PosDigitalOutputs1 &&
                                   position != TDataTriggerRep::PosInverter));
    if (processed) {
        QString payload;
        if (position == TDataTriggerRep::PosInverter) {
            // Control characters of the inverter's frame survive; the type byte and CR go.
            payload = QString::fromLatin1(buffers.raw.chopped(qMin(buffers.raw.size(), 2)));
        } else if (position == TDataTriggerRep::PosIdentification) {
            // From the raw text in both variants: the IOX5 variant's clean text has lost
            // the "O" of the model tag "IOX7".
            payload = QString::fromLatin1(printableText(buffers.raw));
        } else if (position == TDataTriggerRep::PosAnalogueRecords) {
            payload = QString::fromLatin1(lineRecord(buffers.raw, iox7));
        } else {
            payload = QString::fromLatin1(buffers.clean);
        }
        rep.processReply(position, payload);
    }
    buffers.clean = Consumed;
}

} // namespace tessary

#pragma once
// Reply framing of the virtual COM link. A reply is payload characters, one type byte and
// CR; each port has a trigger registry (TDataTriggerRep) with one two-byte data trigger
// per type byte, always registered in the same order. A fired trigger turns the slot's
// receive buffer into a numbered log line (three-digit code = the type byte, then the
// payload) queued for the dispatcher.
//
// Thread rule: everything here runs on the user-interface thread (serial events).

#include "iox/serialcommands.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace tessary {

class TApdComPort;

class TDataTriggerRep {
public:
    static constexpr int TriggerCount = 34;
    // Positions (1-based, in registration order) with a meaning of their own.
    static constexpr int PosEndOfLine = 1;
    static constexpr int PosDigitalInputs3 = 3;
    static constexpr int PosAnalogueRecords = 4;
    static constexpr int PosDigitalOutputs1 = 26;
    static constexpr int PosIdentification = 33;
    static constexpr int PosInverter = 34;

    explicit TDataTriggerRep(TApdComPort* port) : FPort(port) {}

    // The type byte and the log code of a position (1..34).
    static quint8 typeByte(int position);

    // Unregisters, then adds the 34 triggers in order. Errors are shown in an error box;
    // the port then works without valid triggers.
    void regTriggers();
    void unregTriggers();
    // The position of a fired trigger handle; 0 when it is none of this registry's.
    int positionOf(int handle) const;

    // One reply of the given position: logs code + payload for the port. Analogue records
    // (position 4) are collected until one "IA" answer is complete.
    void processReply(int position, const QString& payload);

    TApdComPort* FPort;
    bool FValidTriggersSet = false;
    int FRegisteredTriggers = 0;
    std::array<int, TriggerCount> FtrHNDL{}; // handles by position - 1
    int FAIxMainArraySize = 0;
    int FAIsTrCallsMain = 0;
    QString MainCardAIs;

private:
    void logLine(int position, const QString& payload);
};

// The registry of a port, created the first time it is asked for; it goes when the port
// is destroyed.
TDataTriggerRep& dataTriggerRepFor(TApdComPort& port);
// Records per "IA" answer, from the input mode the card was activated with.
void setAnalogueRecordCount(TApdComPort& port, TIOXInputMode mode);

// The receive buffers of one port slot. "*" in `clean` marks a consumed reply.
struct TReceiveBuffers {
    QByteArray clean;
    QByteArray raw;
};

// Characters-available event: reads `count` characters into the slot's buffers. The IOX7
// variant keeps "+".."z" in the clean text; the IOX5 variant also drops "K" and "O". Both
// keep every byte in the raw text.
void receiveCharacters(TApdComPort& port, int count, TReceiveBuffers& buffers, bool iox7);
// Data-trigger event: processes the reply the handle stands for and consumes the buffer.
void dataTriggerHit(TApdComPort& port, int handle, TReceiveBuffers& buffers, bool iox7);

// The printable part of a raw reply (bytes "+".."z").
QByteArray printableText(const QByteArray& raw);

} // namespace tessary

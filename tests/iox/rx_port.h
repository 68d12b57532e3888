#pragma once
// A port of the virtual COM link fed by hand (TApdComPort::deliver), with the handlers the
// link installs: in logging mode the slot's receive buffers and reply processing, in
// high-speed mode the scan collector. Shared by the receive-path tests, fuzzer and
// benchmark.

#include "iox/comportex.h"
#include "iox/datatriggers.h"
#include "iox/hscollector.h"

namespace tessary::test {

// Logging mode: the 34 triggers registered, the records per "IA" answer set.
struct LoggingPort {
    LoggingPort(const QString& name, bool iox7, TIOXInputMode mode) : port(nullptr, name) {
        port.setAvailHandler([this, iox7](TApdComPort& p, int count) {
            receiveCharacters(p, count, buffers, iox7);
        });
        port.setTriggerHandler(
            [this, iox7](TApdComPort& p, int handle) { dataTriggerHit(p, handle, buffers, iox7); });
        dataTriggerRepFor(port).regTriggers();
        setAnalogueRecordCount(port, mode);
    }
    LoggingPort(const LoggingPort&) = delete;
    LoggingPort& operator=(const LoggingPort&) = delete;

    TApdComPortEx port;
    TReceiveBuffers buffers;
};

// High-speed mode: every announced byte goes to `collector`, as at the end of a scan.
inline void collectInto(TApdComPort& port, THS_data_SerialConnector& collector) {
    port.setAvailHandler([&collector](TApdComPort& p, int count) {
        QByteArray chunk;
        for (int i = 0; i < count; ++i)
            chunk += p.GetChar();
        collector.collect(chunk);
    });
}

} // namespace tessary::test

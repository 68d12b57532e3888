// TKwIOX's operations on the virtual COM path: the commands each one sends, and the reply
// lines that turn into channel values, digital inputs, frequency counts and scans.

#include "iox/comportex.h"
#include "iox/iox.h"
#include "iox/ioxtexts.h"
#include "iox/outputwords.h"
#include "iox/serialstatusdump.h"
#include "platform/services/rounding.h"
#include "rig/rigcfg.h"

#include <algorithm>
#include <limits>

namespace tessary {

namespace c = tessary::card;
using iox::ResetPauseMs;
using iox::withBit;

namespace {

constexpr int LastCountInput = 7;
constexpr int LastFilter = 255;
constexpr int ScanPrefixLength = 5; // in front of the scan-end count
// These two indices address the slots of MainChannelValue where frequencyCountArrived puts counts,
// beside the analogue readings kept in the same array.
constexpr std::size_t FirstCount = 32;
constexpr std::size_t SecondCount = 33;

// Rounding comes before clamping, so 32767.6 becomes 32768 and then 32767. Casting the unclamped
// value to qint16 would turn it negative.
qint16 clampToShort(double v) {
    return qint16(std::clamp(roundHalfEven(v), int(std::numeric_limits<qint16>::min()),
                             int(std::numeric_limits<qint16>::max())));
}

} // namespace

// ---- Read cycle ----

void TKwIOX::sampleVCom() {
    TApdComPortEx* master = FComPort.get();
    TApdComPortEx* slave = FComPortAux.get();
    // Counted whether or not the write went out: a closed port answers nothing either.
    if (FMainCardActive) {
        send(master, vcom::IA);
        // analogueInputsArrived sets this back to 0 when the card replies. Once it exceeds
        // MaxReadsUnanswered, deliveringReadings reports false.
        ++m_readsUnanswered[0];
    }
    if (FAuxCardActive) {
        send(slave, vcom::IA);
        ++m_readsUnanswered[1];
    }
    // On an IOX7 both digital requests go to the master and the slave is not asked. In the other
    // branch slave may be null, which send drops.
    if (FisIOX7) {
        send(master, vcom::DI1);
        send(master, vcom::DI3);
    } else {
        send(master, vcom::DI);
        send(slave, vcom::DI);
    }
    if (master != nullptr) {
        Q_EMIT setVComStatusMsg(master->statusText());
        Q_EMIT vComStatusRefresh();
        // The inverter query belongs to an IOX7: an IOX5 has no pass-through.
        if (FisIOX7 && queryIOX7automatically() && !F_SENT_queryIOX7automatically_MESSAGE) {
            // Set before the signal goes out, so later read cycles do not start the query again.
            F_SENT_queryIOX7automatically_MESSAGE = true;
            stopFrequencySampling();
            Q_EMIT inverterQueryDue();
        }
    }
    if (slave != nullptr) {
        Q_EMIT setVComAuxStatusMsg(slave->statusText());
        Q_EMIT vComAuxStatusRefresh();
    }
}

// ---- Outputs ----

void TKwIOX::setAnalogueValueVCom(int channel, double value) {
    // Channels 0 to 3 are the master's outputs and 100 to 103 the slave's, so channel 102 becomes
    // output 2 on the slave port. Other numbers are ignored.
    const int v = roundHalfEven(value);
    TApdComPortEx* port = nullptr;
    int output = channel;
    if (channel >= 0 && channel < 4) {
        // An IOX7 has outputs 0 and 1 only.
        if (FisIOX7 && channel >= 2)
            return;
        port = portNamed(iox::MasterMarker);
        // Recorded before the command is built, so the array holds the requested value even when
        // no port has the master role or the write is dropped.
        AnalogueOutputs[std::size_t(channel)] = v;
    } else if (channel >= 100 && channel < 104 && !FisIOX7) {
        port = portNamed(iox::SlaveMarker);
        output = channel - 100;
    } else {
        return;
    }
    // When no command can be built for this output and value, nothing is sent.
    if (const std::optional<QByteArray> command = vcom::setAnalogueOutput(output, v))
        send(port, *command, Send::GatedAlwaysLogged);
}

void TKwIOX::setDigitalOutputValueVCom(int line, int on_off) {
    if (!FForwardVComDOsSet || line < 0 || line >= DigitalLineCount)
        return;
    const bool on = on_off != 0;
    if (line < 8) {
        m_mainOutputWord = withBit(m_mainOutputWord, line, on);
        DigitalOutputs[std::size_t(line)] = on ? 1 : 0;
        TApdComPortEx* port = portNamed(iox::MasterMarker);
        if (FisIOX7) {
            send(port, vcom::setDigitalOutputByte0(m_mainOutputWord & 0xFF),
                 Send::GatedAlwaysLogged);
            send(port, vcom::setDigitalOutputByte1((m_mainOutputWord >> 8) & 0xFF),
                 Send::GatedAlwaysLogged);
        } else {
            send(port, vcom::setDigitalOutputs(m_mainOutputWord & 0xFF), Send::GatedAlwaysLogged);
        }
    } else if (!FisIOX7) {
        m_mainOutputWord = withBit(m_mainOutputWord, line, on);
        DigitalOutputs[std::size_t(line)] = on ? 1 : 0;
        send(portNamed(iox::SlaveMarker), vcom::setDigitalOutputs((m_mainOutputWord >> 8) & 0xFF),
             Send::GatedAlwaysLogged);
    }
}

// Called by activate, so a card that has just connected takes over the values already set.
// m_analogueSet holds the master's values at 0 to 3 and the slave's at 4 to 7: slave output 101
// comes from index 5. Entries without a value are skipped and send no command.
void TKwIOX::sendOutputState(int Role) {
    const bool master = Role == 1;
    const int firstOutput = master ? 0 : 100;
    const std::size_t firstSet = master ? 0 : 4;
    for (int n = 0; n < 4; ++n) {
        if (const std::optional<int> v = m_analogueSet[firstSet + std::size_t(n)])
            setAnalogueValueVCom(firstOutput + n, *v);
    }
    // One line's command carries its card's whole output byte (both bytes on an IOX7).
    const int line = master ? 0 : 8;
    setDigitalOutputValueVCom(line, (m_mainOutputWord >> line) & 1);
}

// Lines go to their exit values one at a time with a pause after each, so a card receives eight
// commands in steps and not one final byte.
void TKwIOX::resetDigitalOutputsVCom() {
    const auto exitLines = [this](int first) {
        for (int line = first; line < first + 8; ++line) {
            setDigitalOutputValueVCom(line, DigitalExitValues[std::size_t(line)]);
            pause(ResetPauseMs);
        }
    };
    if (m_config.Using_IOX)
        exitLines(0);
    if (m_config.Using_EXP)
        exitLines(8);
}

void TKwIOX::closeProcessingVCom() {
    // While this is set, portLost shows no error dialog, so a port that fails during shutdown does
    // not interrupt the remaining commands with a message.
    m_quiet = true;
    const auto zero = [this](int first) {
        for (int c = first; c < first + 4; ++c) {
            setAnalogueValueVCom(c, 0);
            pause(ResetPauseMs);
        }
    };
    if (m_config.Using_IOX)
        zero(0);
    if (m_config.Using_EXP)
        zero(100);
    // The analogue outputs are already at zero when the digital lines take their exit values.
    resetDigitalOutputsVCom();
    m_quiet = false;
}

void TKwIOX::watchdogVCom() {
    if (portNamed(iox::MasterMarker) == nullptr)
        return;
    // The state flips first and then selects the command, so successive calls alternate between
    // the two. Nothing happens until a card has been identified as master.
    WatchdogState = !WatchdogState;
    send(FComPort.get(), WatchdogState ? vcom::WatchdogOff : vcom::WatchdogOn);
}

void TKwIOX::setFilterVCom() {
    if (FilterWeight < 0 || FilterWeight > LastFilter)
        return;
    // Either slot may be empty, since send ignores a null port.
    for (TApdComPortEx* port : {FComPort.get(), FComPortAux.get()})
        send(port, vcom::setFilter(FilterWeight), Send::GatedAlwaysLogged);
}

void TKwIOX::ToInverter_COM(const QByteArray& text) {
    if (FisIOX7 && FComPort)
        send(FComPort.get(), text, Send::GatedAlwaysLogged);
}

// ---- Frequency counts ----

void TKwIOX::getFrequencyVCom(int channel) {
    // CollectingFrequency stays true until the count arrives, so at most one request of this kind
    // is outstanding.
    if (!FisFrequencySamplingOn || CollectingFrequency || channel < 0 || channel > LastCountInput)
        return;
    CollectingFrequency = askCount(vcom::frequencyCount(channel), CountFor::Frequency);
}

void TKwIOX::getTwinFreqsVCom(int channel1, int channel2) {
    if (GettingBurst)
        return;
    // From here on frequencyCountArrived keeps single counts out of channel 32, which now belongs
    // to the twin reading.
    m_twinCounts = true;
    // The two inputs take turns. After asking for channel1, further calls send nothing until its
    // reply moves NextChannel to 2, and the second reply moves it back to 1.
    if (NextChannel == 1 && !CollectingFrequency1)
        CollectingFrequency1 = askCount(vcom::frequencyCount(channel1), CountFor::TwinFirst);
    else if (NextChannel == 2 && !CollectingFrequency2)
        CollectingFrequency2 = askCount(vcom::frequencyCount(channel2), CountFor::TwinSecond);
}

// A request that did not go out is not waited for: the next tick asks again.
bool TKwIOX::askCount(const QByteArray& command, CountFor reading) {
    if (!send(FComPort.get(), command))
        return false;
    // The reply handler gets no input number, so replies are matched to requests purely by order.
    // Queue an entry only for a request that was written, or later counts would go to the wrong
    // reading.
    m_countsAsked.push_back(reading);
    return true;
}

void TKwIOX::frequencyCountArrived(const QString& payload) {
    // A count nobody asked for (after a reconnection, say) belongs to no reading.
    if (m_countsAsked.empty())
        return;
    const CountFor reading = m_countsAsked.front();
    m_countsAsked.pop_front();
    bool ok = false;
    int v = payload.toInt(&ok);
    // A garbled count is delivered as -1 and not dropped, because the code below must still clear
    // the waiting flag or that reading would never be asked for again.
    if (!ok)
        v = -1;
    const auto deliver = [this, v, reading](std::size_t into, int& frequency) {
        // Channel 32 is the twin reading's first count on a rig that has one.
        if (reading != CountFor::Frequency || !m_twinCounts)
            MainChannelValue[into] = qint16(std::clamp(v, -32768, 32767));
        // Only the channel value is limited to 16 bits: a count of 40000 is stored there as 32767
        // but kept here as 40000.
        frequency = v;
    };
    switch (reading) {
    case CountFor::TwinFirst:
        deliver(FirstCount, Frequency1);
        CollectingFrequency1 = false;
        NextChannel = 2;
        break;
    case CountFor::TwinSecond:
        deliver(SecondCount, Frequency2);
        CollectingFrequency2 = false;
        NextChannel = 1;
        break;
    case CountFor::Frequency:
        deliver(FirstCount, Frequency);
        CollectingFrequency = false;
        // Readers get the unclamped count, or -1 for a garbled one. A callback must not unregister
        // its reader, since that would change the list during this loop.
        for (TFrequencyReader* reader : m_frequencyReaders)
            reader->updateFrqCallBack(v);
        break;
    }
}

// Null and duplicate entries are ignored, so each reader is called once per count. The list holds
// plain pointers and does not own them: a reader has to unregister before it is destroyed.
void TKwIOX::registerFrequencyReader(TFrequencyReader* reader) {
    if (reader != nullptr && std::find(m_frequencyReaders.begin(), m_frequencyReaders.end(),
                                       reader) == m_frequencyReaders.end())
        m_frequencyReaders.push_back(reader);
}

void TKwIOX::unregisterFrequencyReader(TFrequencyReader* reader) {
    std::erase(m_frequencyReaders, reader);
}

void TKwIOX::reSetFrequencyReaders() {
    for (TFrequencyReader* reader : m_frequencyReaders)
        reader->reSetFrequencyReader();
}

// ---- Inputs ----

void TKwIOX::digitalInputsArrived(int Role, const QString& payload, bool secondByte) {
    bool ok = false;
    const int n = payload.toInt(&ok);
    // A garbled reply keeps the last inputs: as -1 it would read every input as on.
    if (!ok)
        return;
    // The master's first byte fills inputs 0 to 7. Inputs 8 to 15 come from its second byte or
    // from the slave's only byte. Any other combination is ignored.
    int first = -1;
    if (Role == 1)
        first = secondByte ? 8 : 0;
    else if (Role == 2 && !secondByte)
        first = 8;
    if (first < 0)
        return;
    // Bit 0 is the lowest input: a slave reply of 5 turns on inputs 8 and 10 and turns off the
    // other six.
    for (int bit = 0; bit < 8; ++bit) {
        DigitalInputs[std::size_t(first + bit)] = (n >> bit) & 1;
        Digitals[std::size_t(first + bit)] = true;
    }
    if (Role == 1 && !secondByte && FisIOX7) {
        F_CaptureApparatus = captureIDFromInputs(n);
        Q_EMIT setCaptureID(int(F_CaptureApparatus));
    }
}

void TKwIOX::analogueInputsArrived(int Role, const QString& payload) {
    if (Role != 1 && Role != 2)
        return;
    auto& values = Role == 1 ? MainChannelValue : ExpnChannelValue;
    const auto& inUse = Role == 1 ? MainChannelInUse : ExpnChannelInUse;
    const std::vector<std::optional<int>> readings = analogueReadings(payload);
    // A short reply leaves the remaining inputs as they were, and surplus records are ignored.
    const auto count = std::min<std::size_t>(readings.size(), c::AnalogueInputCount);
    for (std::size_t i = 0; i < count; ++i) {
        if (!inUse[i])
            continue;
        // A garbled record keeps the input's last value for this cycle: read as 0 it would
        // drag the filtered value towards 0.
        if (!readings[i]) {
            ++AnalogueRecordsDropped;
            continue;
        }
        // The card delivers signed values already: no offset.
        qint16& stored = values[i];
        // Each reading moves the stored value by 1/FilterWeight of the difference: from 100, a
        // reading of 200 with weight 4 gives 125. The result is rounded each time, so small
        // differences can vanish: a reading of 102 gives 100.5, which rounds back to 100.
        stored = clampToShort((double(*readings[i]) - stored) / FilterWeight + stored);
    }
    // Any analogue reply counts as an answer, even one whose records were all garbled.
    m_readsUnanswered[std::size_t(Role - 1)] = 0;
    ++m_readingsReceived;
    Q_EMIT analogueInputsUpdated(Role);
}

// ---- High-speed scan ----

void TKwIOX::getScopeScan(TScopeCnfg& ScopeCnfg) {
    if (!FvComIOActive)
        return;
    TApdComPortEx* port = portNamed(iox::MasterMarker);
    if (port == nullptr || !port->isOpen())
        return;
    const QByteArray command = ScopeCnfg.ScopeCmd();
    // ErrorFlag is read only after ScopeCmd has built the command. A rejected configuration is
    // logged and leaves the gate open, so normal commands continue.
    if (ScopeCnfg.ErrorFlag) {
        TAvailablePorts::LogDataOut(port, iox::WrongScopeCnfg + QString::fromLatin1(command));
        return;
    }
    // Every other command waits until logging mode returns.
    m_gateOpen = false;
    m_collector.clear();
    // scanFinished takes the trigger type and NOS from this stored configuration and does nothing
    // without one.
    m_collector.setConfig(ScopeCnfg);
    send(port, command, Send::Ungated);
}

void TKwIOX::scanFinished(const QString& payload) {
    bool ok = false;
    int n = payload.mid(ScanPrefixLength).toInt(&ok);
    if (!ok)
        n = -1;
    const std::optional<TScopeCnfg>& scan = m_collector.config();
    if (!FComPort || !scan)
        return;
    TApdComPortEx* port = FComPort.get();
    // The dispatcher is switched before the transfer is requested, so the scan bytes reach the
    // collector and not the line handling. The triggers are removed as well, since scan data could
    // match them by chance.
    TAvailablePorts::SetDispatcherToHS(
        *port,
        [this](TApdComPort& p, int count) {
            QByteArray chunk;
            for (int i = 0; i < count; ++i)
                chunk += p.GetChar();
            m_collector.collect(chunk);
        },
        [port] { dataTriggerRepFor(*port).unregTriggers(); });
    // With an OnAI trigger the transfer starts at a position counted back from the end count: with
    // n at 1200 and NOS at 200 it starts at 400. Other trigger types pass only NOS.
    const QByteArray request = scan->TrType == TypeTrigger::OnAI
                                   ? vcom::transferFrom(n - 4 * scan->NOS, scan->NOS)
                                   : vcom::transfer(scan->NOS);
    // The gate is still closed from getScopeScan, so a gated send would be dropped here.
    send(port, request, Send::Ungated);
}

} // namespace tessary

/*
 * Opens the interface cards, picks the main and expansion card among them and reads their inputs
 * into the channel arrays. SampleNow drives the cycle: it opens the link if needed, runs the read
 * steps and smooths each analogue reading into its stored value, which DataForChannel hands out
 * later without touching the card. Every step reports trouble through fail, which closes the link,
 * so PortsOpen tells afterwards whether the cycle went through. The four driver handles own the
 * open devices; MainHandle and ExpnHandle are only copies of two of them.
 */
#include "iox/iox.h"

#include "iox/comportex.h"
#include "iox/ioxtexts.h"
#include "platform/services/clock.h"
#include "platform/services/messages.h"
#include "platform/services/rounding.h"
#include "rig/rigcfg.h"

#include <chrono>
#include <thread>

namespace tessary {

namespace c = tessary::card;

namespace {

constexpr int FirstMultiplexed = 16;
constexpr int LastMultiplexed = 31;
constexpr int FrequencyChannel1 = 32;
constexpr int FrequencyChannel2 = 33;
constexpr int LastFrequencyChannel = 98;
constexpr int FirstExpansion = 100;
constexpr int LastExpansionRegistered = 131;
// Value channels end at 124, index 24 of the expansion array, although registration accepts
// numbers up to 131.
constexpr int LastExpansionValue = 124;
constexpr int ClearedOnClosedLink = 25; // channels 0..24 of each card
constexpr int MuxSettleMs = 16;
constexpr int FrequencyFullScale = 2047;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// No card is opened here; the link comes up with the first operation that needs it. The filter
// weight must be read before any sampling, since filterInto divides by it.
TKwIOX::TKwIOX(TRigConfig& config, std::unique_ptr<CardDriver> driver, QObject* parent)
    : QObject(parent), m_config(config), m_driver(std::move(driver)), m_pause(sleepMs) {
    ConfirmDigitals();
    ReadParametersFromRig();
    IOXStatus = iox::Closed;
    m_collector.setCompleted([this](int samples) { Q_EMIT hsDataRetrieved(samples); });
}

// DisposeHandles rather than ClosePorts, so no signal is emitted while the object is being
// destroyed.
TKwIOX::~TKwIOX() {
    DisposeHandles();
}

// ---- Helpers ----

void TKwIOX::status(int panel, const QString& text) {
    // While m_quiet is set the text is neither shown nor remembered, so statusText keeps the last
    // one from before.
    if (m_quiet)
        return;
    m_statusText[panel == MainCardPanel ? 0 : 1] = text;
    Q_EMIT statusPanelText(panel, text);
}

// Closes first, so a slot connected to the status signal already finds PortsOpen false.
void TKwIOX::fail(int panel, const QString& text) {
    ClosePorts();
    status(panel, text);
}

void TKwIOX::pause(int ms) {
    if (ms > 0)
        m_pause(ms);
}

// Waits only for what is left of a phase: with a start at 1000, a length of 50 and the clock at
// 1030 it pauses 20 ms. A phase that has already run out gives a negative rest, which pause
// ignores.
void TKwIOX::pauseUntil(qint64 startMs, int ms) {
    pause(int(startMs + ms - clock().monotonicMs()));
}

// Setting the handle to 0 makes a second call harmless, so DisposeHandles can run at any time and
// as often as needed.
void TKwIOX::closeHandle(CardDriver::Handle& h) {
    if (valid(h) && m_driver)
        m_driver->close(h);
    h = 0;
}

// m_processingClosed keeps the cards shut after program end, however many operations still ask for
// the link.
void TKwIOX::openIfClosed() {
    if (!PortsOpen && !m_processingClosed)
        OpenPorts();
}

bool TKwIOX::request(CardDriver::Handle h, quint32 code, std::span<const quint8> in,
                     std::span<quint8> out) {
    // A closed handle fails like the system's driver would, without asking it.
    return valid(h) && m_driver && m_driver->ioctl(h, code, in, out);
}

bool TKwIOX::writeRam(CardDriver::Handle h, quint16 location, quint16 value) {
    return request(h, c::SetRAM, c::writeRequest(location, value), {});
}

bool TKwIOX::writePort(CardDriver::Handle h, quint16 port, quint16 value) {
    return request(h, c::SetPort, c::writeRequest(port, value), {});
}

// On failure value keeps what the caller put there, so the result must be checked before it is
// used.
bool TKwIOX::readPort(CardDriver::Handle h, quint16 port, quint8& value) {
    std::array<quint8, c::PortReplySize> out{};
    if (!request(h, c::GetPort, c::readRequest(port), out))
        return false;
    value = out[0];
    return true;
}

bool TKwIOX::readRam(CardDriver::Handle h, TDeviceType build, quint16 location, qint16& firstWord) {
    std::array<quint8, c::FastMemoryReplySize> out{};
    // The buffer has the size for a fast card, but the driver is given only as much of it as the
    // card's build replies with. A wrong build would therefore ask for the wrong reply size.
    const auto size =
        std::size_t(build == TDeviceType::fast ? c::FastMemoryReplySize : c::SlowMemoryReplySize);
    if (!request(h, c::GetRAM, c::readRequest(location), std::span(out).first(size)))
        return false;
    firstWord = c::replyWord(out, 0);
    return true;
}

// ---- Link ----

void TKwIOX::OpenPorts() {
    if (!FLegIOActive)
        return;
    // Handles still held from an earlier opening would leak with every reopen.
    DisposeHandles();
    FCheckIfPortsOpen = false;
    // A missing driver and a device that does not open both end as 0, the value the rest of the
    // class treats as closed.
    const auto open = [this](QStringView name) {
        const CardDriver::Handle h = m_driver ? m_driver->open(name) : CardDriver::InvalidHandle;
        return valid(h) ? h : 0;
    };
    sDriverHandle1 = open(c::sFileName1);
    sDriverHandle2 = open(c::sFileName2);
    fDriverHandle1 = open(c::fFileName1);
    fDriverHandle2 = open(c::fFileName2);
    // When both names of an index open, the slow build wins; takeSingleCard picks its handle in
    // the same order, so handle and build agree.
    const auto build = [](CardDriver::Handle s, CardDriver::Handle f) {
        return valid(s) ? TDeviceType::slow : valid(f) ? TDeviceType::fast : TDeviceType::none;
    };
    Device1 = build(sDriverHandle1, fDriverHandle1);
    Device2 = build(sDriverHandle2, fDriverHandle2);
    MainPortIsOpen = ExpnPortIsOpen = PortsOpen = false;
    MainHandle = ExpnHandle = 0;

    // A fast card is switched to its fast mode before a card is chosen. A refused write does not
    // stop the opening.
    if (Device1 == TDeviceType::fast)
        FCheckIfPortsOpen = writeRam(fDriverHandle1, c::MemFastMode, c::FastModeCommand);
    if (Device2 == TDeviceType::fast)
        FCheckIfPortsOpen = writeRam(fDriverHandle2, c::MemFastMode, c::FastModeCommand);

    if (m_config.Using_EXP)
        pairCards();
    else
        takeSingleCard();

    // With an expansion card configured, one working card is not enough. PortsOpen must be set
    // before SetTransfer: a failed wiring write clears it through ClosePorts, and setting it
    // afterwards would mark a closed link as open.
    if (MainPortIsOpen && (!m_config.Using_EXP || ExpnPortIsOpen)) {
        PortsOpen = true;
        IOXStatus = iox::Open;
        SetTransfer();
        // After a failed wiring write the filter write would only hide its message.
        if (PortsOpen)
            SetFilter();
    }
    Q_EMIT vComToolsEnabled(!MainPortIsOpen);
}

void TKwIOX::pairCards() {
    CardDriver::Handle first = 0, second = 0;
    TDeviceType pairBuild = TDeviceType::none;
    // Both cards must be of the same build. One slow and one fast card make no pair and end in the
    // driver error texts.
    if (valid(sDriverHandle1) && valid(sDriverHandle2)) {
        first = sDriverHandle1;
        second = sDriverHandle2;
        pairBuild = TDeviceType::slow;
    } else if (valid(fDriverHandle1) && valid(fDriverHandle2)) {
        first = fDriverHandle1;
        second = fDriverHandle2;
        pairBuild = TDeviceType::fast;
    }
    if (pairBuild == TDeviceType::none) {
        DisposeHandles();
        FCheckIfPortsOpen = false;
    } else {
        const int id1 = CheckDeviceType(first);
        const int id2 = CheckDeviceType(second);
        // The cards may answer in either order: identities 2 and 1 make the second handle the main
        // card. Two cards of the same kind, or an identity of 0 from a failed read, are refused.
        if ((id1 == 1 && id2 == 2) || (id1 == 2 && id2 == 1)) {
            MainHandle = id1 == 1 ? first : second;
            ExpnHandle = id1 == 1 ? second : first;
            // Both cards are of the pair's build (Device1 may name another card at index 1).
            MainDevice = ExpnDevice = pairBuild;
            MainPortIsOpen = ExpnPortIsOpen = true;
            status(MainCardPanel, iox::OK);
            status(ExpansionCardPanel, iox::XpOK);
            return;
        }
        // Only the two handles just tried are closed; one of the other build stays held until the
        // next DisposeHandles.
        for (CardDriver::Handle* h :
             {&sDriverHandle1, &sDriverHandle2, &fDriverHandle1, &fDriverHandle2}) {
            if (*h == first || *h == second)
                closeHandle(*h);
        }
    }
    status(MainCardPanel, iox::DriverError);
    status(ExpansionCardPanel, iox::XpDriverError);
}

void TKwIOX::takeSingleCard() {
    CardDriver::Handle h = 0;
    TDeviceType build = TDeviceType::none;
    // Index 1 is preferred to index 2. Other handles that opened stay held but unused until
    // DisposeHandles.
    if (Device1 != TDeviceType::none) {
        h = valid(sDriverHandle1) ? sDriverHandle1 : fDriverHandle1;
        build = Device1;
    } else if (Device2 != TDeviceType::none) {
        h = valid(sDriverHandle2) ? sDriverHandle2 : fDriverHandle2;
        build = Device2;
    }
    if (build == TDeviceType::none) {
        DisposeHandles();
        FCheckIfPortsOpen = false;
        status(MainCardPanel, iox::NoDevice);
        status(ExpansionCardPanel, QString());
        return;
    }
    MainHandle = h;
    MainDevice = build;
    MainPortIsOpen = true;
    status(MainCardPanel, iox::singleCardOk(build == TDeviceType::slow, h));
    status(ExpansionCardPanel, QString());
}

void TKwIOX::ClosePorts() {
    DisposeHandles();
    PortsOpen = false;
    IOXStatus = iox::Closed;
    // These are copies of handles that have just been closed. At 0 they make later requests fail
    // in request instead of reaching the driver with a dead handle.
    MainHandle = ExpnHandle = 0;
    Q_EMIT vComToolsEnabled(true);
}

// Leaves PortsOpen, MainHandle and ExpnHandle alone; a caller that gives up an open link has to
// reset them itself, as OpenPorts and ClosePorts do.
void TKwIOX::DisposeHandles() {
    for (CardDriver::Handle* h :
         {&sDriverHandle1, &sDriverHandle2, &fDriverHandle1, &fDriverHandle2})
        closeHandle(*h);
    MainPortIsOpen = ExpnPortIsOpen = false;
}

int TKwIOX::CheckDeviceType(CardDriver::Handle handle) {
    quint8 identity = 0;
    if (!readPort(handle, c::PortIdentity, identity))
        return 0;
    return identity & c::IdentityExpansionBit ? 2 : 1;
}

void TKwIOX::SetTransfer() {
    FCheckIfSetInputModeSucceded = false;
    const bool se = m_config.UsingSingleEndedChannels;
    const quint16 wiring = se ? c::InputWiringSingleEnded : c::InputWiringDifferential;
    const QString error = se ? iox::ErrorSE : iox::ErrorDF;
    if (writeRam(MainHandle, c::MemInputWiring, wiring))
        FCheckIfSetInputModeSucceded = true;
    else
        fail(MainCardPanel, error);
    // After a failed main write ExpnHandle is already 0, so this write fails too and both panels
    // show the error. FCheckIfSetInputModeSucceded speaks for the main card alone.
    if (m_config.Using_EXP && !writeRam(ExpnHandle, c::MemInputWiring, wiring))
        fail(ExpansionCardPanel, error);
}

void TKwIOX::SetFilter() {
    if (FvComIOActive)
        setFilterVCom();
    if (!FLegIOActive)
        return;
    if (!writeRam(MainHandle, c::MemFilterSetup, 0))
        fail(MainCardPanel, iox::ErrorFilter);
    if (m_config.Using_EXP && !writeRam(ExpnHandle, c::MemFilterSetup, 0))
        fail(ExpansionCardPanel, iox::XpDeviceError);
}

// ---- Inputs ----

void TKwIOX::RegisterChannel(int channel, int MaxValue) {
    // Accepted are 0..31 on the main card, 32..98 for frequency and 100..131 on the expansion
    // card, where 116 marks index 16. Number 99 and anything outside gives the error box.
    if (channel >= 0 && channel <= LastMultiplexed) {
        MainChannelInUse[std::size_t(channel)] = true;
        if (channel >= FirstMultiplexed)
            Multiplexing = true;
    } else if (channel >= FrequencyChannel1 && channel <= LastFrequencyChannel) {
        if (channel == FrequencyChannel1)
            MainChannelInUse[FrequencyChannel1] = true;
        // There is one full-scale count for all frequency channels, so the last registration
        // decides.
        MaximumFrequency = MaxValue;
    } else if (channel >= FirstExpansion && channel <= LastExpansionRegistered) {
        ExpnChannelInUse[std::size_t(channel - FirstExpansion)] = true;
    } else {
        showError(iox::InvalidChannel);
    }
}

int TKwIOX::DataForChannel(int channel) {
    if (channel >= 0 && channel < FrequencyChannel1)
        return MainChannelValue[std::size_t(channel)];
    if (channel == FrequencyChannel1 || channel == FrequencyChannel2) {
        // No full-scale count registered: there is nothing to scale against.
        if (MaximumFrequency == 0)
            return 0;
        // Scales the count so that the registered maximum reads as 2047: a count of 500 with a
        // maximum of 1000 gives 1023.5, and the tie rounds to 1024.
        return roundHalfEven(double(MainChannelValue[std::size_t(channel)]) / MaximumFrequency *
                             FrequencyFullScale);
    }
    if (channel >= FirstExpansion && channel <= LastExpansionValue)
        return ExpnChannelValue[std::size_t(channel - FirstExpansion)];
    showError(iox::InvalidChannel);
    return 0;
}

void TKwIOX::filterInto(qint16& stored, int raw) const {
    // A double, so that the division by the integer weight keeps its fraction. Each reading moves
    // the stored value by one part in FilterWeight of the difference: with weight 4, a stored 100
    // and a reading 200 above RawZero give 125. Weight 1 takes the reading as it is.
    const double old = stored;
    stored = qint16(roundHalfEven((raw - c::RawZero - old) / FilterWeight + old));
}

void TKwIOX::SampleNow() {
    if (FLegIOActive)
        sampleLegacy();
    if (FvComIOActive)
        sampleVCom();
}

void TKwIOX::sampleLegacy() {
    openIfClosed();
    if (!PortsOpen || GettingBurst) {
        // Marks the digital inputs as not read since the link came up; DigitalInputs itself keeps
        // the last known states. The analogue values go to 0 so that old readings do not pass for
        // current ones.
        std::fill_n(Digitals.begin(), 8, false);
        std::fill_n(MainChannelValue.begin(), ClearedOnClosedLink, qint16(0));
        if (m_config.Using_EXP) {
            std::fill(Digitals.begin() + 8, Digitals.end(), false);
            std::fill_n(ExpnChannelValue.begin(), ClearedOnClosedLink, qint16(0));
        }
        ClosePorts();
        return;
    }
    // A failing step closes the link; the later steps still run and fail against the
    // closed handles, so the panels end with the last failure. The next cycle reopens.
    readAnalogueInputs(false);
    readMultiplexedInputs();
    readDigitalInputs(false);
    if (m_config.Using_EXP) {
        readAnalogueInputs(true);
        readDigitalInputs(true);
    }
    if (PortsOpen) // no step failed
        ++m_readingsReceived;
}

void TKwIOX::readAnalogueInputs(bool expansion) {
    const CardDriver::Handle h = expansion ? ExpnHandle : MainHandle;
    const TDeviceType build = expansion ? ExpnDevice : MainDevice;
    const auto& inUse = expansion ? ExpnChannelInUse : MainChannelInUse;
    auto& values = expansion ? ExpnChannelValue : MainChannelValue;
    const int panel = expansion ? ExpansionCardPanel : MainCardPanel;
    const QString error = expansion ? iox::XpAIError : iox::AIError;

    // A fast card delivers all analogue inputs in one reply, input i at byte 2 * i. A slow card is
    // asked once for each input in use, so unused inputs cost no request.
    if (build == TDeviceType::fast) {
        std::array<quint8, c::FastMemoryReplySize> scan{};
        if (!request(h, c::GetSCAN, c::readRequest(0), scan)) {
            fail(panel, error);
            std::fill_n(values.begin(), c::AnalogueInputCount, qint16(0));
            return;
        }
        for (int i = 0; i < c::AnalogueInputCount; ++i) {
            if (inUse[std::size_t(i)])
                filterInto(values[std::size_t(i)], quint16(c::replyWord(scan, 2 * i)));
        }
        return;
    }
    for (int i = 0; i < c::AnalogueInputCount; ++i) {
        if (!inUse[std::size_t(i)])
            continue;
        qint16 raw = 0;
        if (!readRam(h, build, quint16(c::MemAnalogueInputs + 2 * i), raw)) {
            fail(panel, error);
            return;
        }
        // The word is made unsigned before it widens to int: 0xFFFF enters the filter as 65535,
        // not as -1.
        filterInto(values[std::size_t(i)], quint16(raw));
    }
}

void TKwIOX::readMultiplexedInputs() {
    for (int i = FirstMultiplexed; i <= LastMultiplexed; ++i) {
        if (!MainChannelInUse[std::size_t(i)])
            continue;
        // Lines 0..3 carry the address, line 4 low enables the multiplexer; lines 5..7 stay.
        m_mainOutputWord = quint16((m_mainOutputWord | 0x1F) & (0xE0 + i - FirstMultiplexed));
        // All multiplexed channels are read at the location of analogue input 0. For channel 18
        // the low five lines become 00010, which is address 2 with the multiplexer enabled. The
        // first reading only has to succeed; its value is dropped, and the one taken after the
        // settling time counts.
        qint16 first = 0, second = 0;
        bool ok = writePort(MainHandle, c::PortDigitalOutputs, m_mainOutputWord) &&
                  readRam(MainHandle, MainDevice, c::MemAnalogueInputs, first);
        if (ok) {
            // Blocks the caller for each channel in use, so all sixteen take at least 256 ms per
            // cycle.
            pause(MuxSettleMs);
            ok = readRam(MainHandle, MainDevice, c::MemAnalogueInputs, second);
        }
        if (ok) {
            filterInto(MainChannelValue[std::size_t(i)], quint16(second));
            // Release the multiplexer; the stored word keeps the address.
            ok = writePort(MainHandle, c::PortDigitalOutputs,
                           quint16((m_mainOutputWord | 0x1F) & 0xF0));
        }
        // The remaining channels are skipped for this cycle and keep their earlier values.
        if (!ok) {
            fail(MainCardPanel, iox::MPError);
            return;
        }
    }
}

void TKwIOX::readDigitalInputs(bool expansion) {
    quint8 byte = 0;
    if (!readPort(expansion ? ExpnHandle : MainHandle, c::PortDigitalInputs, byte)) {
        fail(expansion ? ExpansionCardPanel : MainCardPanel,
             expansion ? iox::XpDIError : iox::DIError);
        return;
    }
    // Bit n is line n of the card: 0x05 from the expansion card sets inputs 8 and 10 and clears
    // the other six of 8..15.
    const int base = expansion ? 8 : 0;
    for (int n = 0; n < 8; ++n) {
        DigitalInputs[std::size_t(base + n)] = (byte >> n) & 1;
        Digitals[std::size_t(base + n)] = true;
    }
}

// ---- Stored parameters ----

void TKwIOX::ReadParametersFromRig() {
    // Without a registry key the configuration's own values are used directly.
    if (RigRegistry* reg = m_config.Reg.get()) {
        Interval = reg->readInteger(iox::RegFrequency, m_config.IOXSampleRate);
        FilterWeight = reg->readInteger(iox::RegFilter, m_config.IOXFilter);
    } else {
        Interval = m_config.IOXSampleRate;
        FilterWeight = m_config.IOXFilter;
    }
    // The filter divides by the weight: anything below 1 would not converge.
    if (FilterWeight < 1)
        FilterWeight = 1;
}

void TKwIOX::WriteParameters() {
    // Without a registry key nothing is stored and nothing is reported. A weight raised to 1 on
    // reading is written back as 1.
    if (RigRegistry* reg = m_config.Reg.get()) {
        reg->writeInteger(iox::RegFrequency, Interval);
        reg->writeInteger(iox::RegFilter, FilterWeight);
        reg->flush();
    }
}

} // namespace tessary

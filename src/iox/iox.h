#pragma once
// TKwIOX: the one object through which the program reads and drives the rig. This file
// holds the legacy path: one or two interface cards (main and expansion) reached through
// the card-driver seam with synchronous I/O-control requests. Device errors never raise:
// the link is closed, a short text goes to the main window's status bar (panel 3 for the
// main card, panel 4 for the expansion card) and the next operation that needs the link
// opens it again. The virtual COM path (iox_vcom*.cpp) sits beside it: one or two serial
// ports, text commands out, replies back as log lines through the dispatcher
// (TAvailablePorts); FLegIOActive / FvComIOActive say which path is active.
//
// Thread rule: every member is touched on the user-interface thread only.

#include "iox/datatriggers.h"
#include "iox/hscollector.h"
#include "iox/serialcommands.h"
#include "platform/carddriver/carddriver.h"
#include "platform/serial/comport.h"

#include <QObject>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessary {

class TRigConfig;
class TApdComPortEx;

enum class TDeviceType { fast, slow, none };

// A frequency source that takes each count the virtual COM link delivers.
class TFrequencyReader {
public:
    virtual void updateFrqCallBack(int AFrq) = 0;
    // The next count is wanted (FgetNewFrq).
    virtual void reSetFrequencyReader() = 0;

protected:
    ~TFrequencyReader() = default;
};

class TKwIOX : public QObject {
    Q_OBJECT

public:
    static constexpr int MainCardPanel = 3;
    static constexpr int ExpansionCardPanel = 4;
    static constexpr int BurstSamples = 2000;
    static constexpr int ChannelValueCount = 34; // 0..31 inputs, 32 and 33 frequency counts
    static constexpr int InUseCount = 33;        // in-use marks exist for indexes 0..32
    static constexpr int DigitalLineCount = 16;  // 0..7 main card, 8..15 expansion card

    // Blocks the caller for the given milliseconds without running the message loop (the
    // multiplexer's settling time, the phases of a burst). Tests install one that moves
    // their clock on.
    using Pause = std::function<void(int ms)>;

    // `config` gives the rig flags (Using_IOX, Using_EXP, UsingSingleEndedChannels,
    // DAC_Count), the defaults IOXSampleRate / IOXFilter and the registry key; it must
    // outlive this object. A null driver behaves as a machine without cards.
    TKwIOX(TRigConfig& config, std::unique_ptr<CardDriver> driver, QObject* parent = nullptr);
    ~TKwIOX() override;

    void setPause(Pause pause) { m_pause = std::move(pause); }

    // ---- Link ----
    void OpenPorts();
    void ClosePorts();
    void DisposeHandles();
    // 0 when the identity read fails, 2 for an expansion card, 1 for a main card.
    int CheckDeviceType(CardDriver::Handle handle);
    void SetTransfer();
    void SetFilter();

    // ---- Inputs ----
    void RegisterChannel(int channel, int MaxValue);
    void SampleNow();
    int DataForChannel(int channel);
    int GetFrequency(int channel);
    void GetTwinFreqs(int channel1, int channel2);

    // ---- Outputs ----
    bool SetAnalogueValue(int channel, double value);
    bool SetDigitalOutputValue(int line, int on_off);
    bool SetDigitalOutputValueLeg(int line, int on_off);
    // Clocks both serial DACs' 12-bit values out on main-card lines channel (clock),
    // channel + 1 (data) and channel + 2 (latch). Always false, as callers expect.
    bool SetDACOutputValue(int channel, int DACNumber, bool flag, int value);
    void Watchdog();
    void ConfirmDigitals();
    void ResetDigitalOutputs();
    void ResetAnalogueOutputs();
    // Program end: outputs to their exit state and the handles closed; errors are ignored.
    // Runs once: afterwards nothing reopens the cards (a window closing late must not
    // drive the rig again).
    void CloseProcessing();

    // ---- High-speed capture, card memory, inverter ----
    void SetBurstChannel(quint16 channel1, quint16 channel2);
    void GetBurst(int trigger);
    bool GetRAMExp(int location);
    bool GetRAMExp2(int location);
    void SendToInverter(const QString& text);
    QString ReadFromInverter();
    // The main card's memory for the oscilloscope's own register programming; false when
    // the request failed. FailMainCard closes the link and shows `text` in panel 3.
    bool WriteMainRAM(quint16 location, quint16 value) {
        return writeRam(MainHandle, location, value);
    }
    bool ReadMainRAM(quint16 location, qint16& word) {
        return readRam(MainHandle, MainDevice, location, word);
    }
    void FailMainCard(const QString& text) { fail(MainCardPanel, text); }
    // Blocks as the burst's phases do (the pause tests install).
    void Wait(int ms) { pause(ms); }

    // ---- Stored parameters ----
    void ReadParametersFromRig();
    void WriteParameters();

    // Whether the rig's readings are coming in, so that samples may be taken. Legacy path:
    // the cards were read in the last cycle. Virtual COM link: every card read in the cycle
    // is active, its port open, it has answered since it was activated and answered one of
    // its last MaxReadsUnanswered reads. While connecting: no.
    bool deliveringReadings() const;
    // Read cycles whose readings came in so far (legacy: cycles read; link: analogue lines
    // taken). A sample is worth taking only when this moved on since the last one.
    qint64 readingsReceived() const { return m_readingsReceived; }
    // Why deliveringReadings() is false, for the sampling status text.
    QString notDeliveringReason() const;
    static constexpr int MaxReadsUnanswered = 2;

    bool CheckIfPortsOpen() const { return FCheckIfPortsOpen; }
    bool CheckIfSetInputModeSucceded() const { return FCheckIfSetInputModeSucceded; }
    bool LegIOActive() const { return FLegIOActive; }
    // The last text sent to a status panel (MainCardPanel or ExpansionCardPanel).
    QString statusText(int panel) const {
        return panel == MainCardPanel ? m_statusText[0] : m_statusText[1];
    }
    bool vcomIOActive() const { return FvComIOActive; }

    // ---- Virtual COM link ----
    // Whether the main window's connect button itself asked for the connection (a prompt
    // may then be shown); not set: never.
    void setUserClickedForComms(std::function<bool()> query) { m_userClicked = std::move(query); }
    // Whether the main window is leaving for another exercise (changes the question asked
    // before the link is left); not set: never.
    void setChangingExercise(std::function<bool()> query) { m_changingExercise = std::move(query); }
    // The ports given on the command line (-1: none).
    void setPreAssignedPorts(int comM, int comS);
    // "lastcom_m" / "lastcom_s" into FlastPortValCOMm / FlastPortValCOMs (-1 when missing)
    // and FtryAutoComConnect set: the next connection uses the remembered ports.
    void loadRememberedPorts();

    void switchIOtoIOXVComMaster();
    // Closes the slave slot when it holds a port, else connects the slave.
    void switchIOtoIOXVComSlave();
    void ActivateIOXVComAux();
    // Leaves the link for the legacy path; unless forced, asks first (No keeps the link).
    void switchIOtoLegacyDriver(bool AForce);
    // Dispatcher listeners: one incoming / outgoing log line.
    void LogDataIn(const QString& AData);
    void LogDataOut(const QString& AData);
    // "ms152123" -> code 152, Role 1, crdmrk "ms", Data "123"; a line shorter than five
    // characters or with a code that is not a number gives code -1.
    static void SplitCodeAndData(const QString& AData, int& code, int& Role, QString& crdmrk,
                                 QString& Data);
    // "ms" 1, "sl" 2, anything else 0.
    static int CardMarkerToCardRole(const QString& cardmrk);
    // The master port back in logging mode (data triggers, dispatcher); opens the gate.
    void SetVComLoggingMode();
    // Reopens the master port through the port prompt.
    void TryToRestoreLogManually();
    void listAvailableComPorts();
    void reSetFrequencyReaders();
    void registerFrequencyReader(TFrequencyReader* reader);
    void unregisterFrequencyReader(TFrequencyReader* reader);
    // "¦COMm=5¦COMs=-1": the ports in use, for a restart of the program.
    QString getParsedVComPortsValues() const;
    void stopFrequencySampling() { FisFrequencySamplingOn = false; }
    void startFrequencySampling() { FisFrequencySamplingOn = true; }
    // Inverter frame through an IOX7 master, sent unchanged.
    void ToInverter_COM(const QByteArray& text);
    // Starts a high-speed scan on the master card; the collector gets the stream and
    // hsDataRetrieved is raised when it is complete.
    void getScopeScan(TScopeCnfg& ScopeCnfg);
    THS_data_SerialConnector& HSCollector() { return m_collector; }

    bool vComPortOpen() const;
    bool vComPortOpenAux() const;
    int vcomPortMaster() const; // number of the port named "ms", -1 when none
    int vcomPortSlave() const;
    QString vcomPortMasterStr() const { return QString::number(vcomPortMaster()); }
    QString vcomPortSlaveStr() const { return QString::number(vcomPortSlave()); }
    bool isIOX7() const { return FisIOX7; }
    bool isIOX7mode() const;
    bool queryIOX7automatically() const;
    TIOXInputMode IOXimMaster() const { return fIOXimMaster; }
    TIOXInputMode IOXimSlave() const { return fIOXimSlave; }
    TCaptureID CaptureApparatus() const { return F_CaptureApparatus; }
    bool vComMasterIOXided() const { return FvComMasterIOXided; }
    bool vComSlaveIOXAuxided() const { return FvComSlaveIOXided; }
    bool commandGateOpen() const { return m_gateOpen; }
    TApdComPortEx* comPort() const { return FComPort.get(); }
    TApdComPortEx* comPortAux() const { return FComPortAux.get(); }

    bool FtryAutoComConnect = false;
    int FpreAssignedPortValCOMm = -1;
    int FpreAssignedPortValCOMs = -1;
    int FlastPortValCOMm = -1;
    int FlastPortValCOMs = -1;
    bool PortOpenedSuccessfully = false;
    bool FForwardVComDOsSet = true;
    bool FisFrequencySamplingOn = true;
    int NextChannel = 1;
    int Frequency = 0, Frequency1 = 0, Frequency2 = 0;
    // Identification texts shown by the device settings dialog (empty: none).
    QString MasterFirmware, SlaveFirmware;

    // ---- State read (and, for GettingBurst, set) by sources and tools ----
    bool PortsOpen = false;
    bool MainPortIsOpen = false;
    bool ExpnPortIsOpen = false;
    QString IOXStatus;
    CardDriver::Handle MainHandle = 0;
    CardDriver::Handle ExpnHandle = 0;
    TDeviceType Device1 = TDeviceType::none;
    TDeviceType Device2 = TDeviceType::none;
    TDeviceType MainDevice = TDeviceType::none;
    TDeviceType ExpnDevice = TDeviceType::none;

    std::array<qint16, ChannelValueCount> MainChannelValue{};
    std::array<qint16, ChannelValueCount> ExpnChannelValue{};
    std::array<bool, InUseCount> MainChannelInUse{};
    std::array<bool, InUseCount> ExpnChannelInUse{};
    bool Multiplexing = false;
    int MaximumFrequency = 0;
    bool CollectingFrequency = false;
    bool CollectingFrequency1 = false;
    bool CollectingFrequency2 = false;

    std::array<quint8, DigitalLineCount> DigitalExitValues{};
    std::array<int, DigitalLineCount> DigitalOutputs{};
    std::array<int, DigitalLineCount> DigitalInputs{};
    std::array<bool, DigitalLineCount> Digitals{}; // input read since the link came up
    std::array<int, 4> AnalogueOutputs{};
    int Dac1Value = 0;
    int Dac2Value = 0;
    bool WatchdogState = false;

    std::array<qint16, 32> LOutArray{}; // 64-byte read area (GetRAMExp)
    std::array<qint16, 32> DataArray{}; // 64-byte read area (burst blocks, GetRAMExp2)
    std::array<int, BurstSamples> Ch1Vals{};
    std::array<int, BurstSamples> Ch2Vals{};
    bool GettingBurst = false;

    int FilterWeight = 1;
    int Interval = 1000;
    // Analogue records dropped as line noise (they did not read as a count).
    int AnalogueRecordsDropped = 0;

Q_SIGNALS:
    // A link text for status panel 3 (main card) or 4 (expansion card).
    void statusPanelText(int panel, const QString& text);
    // The main window's virtual COM tools: on while the legacy main card is closed.
    void vComToolsEnabled(bool on);

    // ---- Virtual COM link notifications for the main window ----
    void VComOneIsSet(int port);
    void VComTwoIsSet(int port);
    void VComMasterIOXidentified(int port);
    void VComSlaveIOXidentified(int port);
    void EnableIOX7mode();
    void vComMasterIOXmode();
    void vComSlaveIOXmode();
    void VComLostMaster();
    void VComLostSlave();
    void CleanUpBeforeLeavingVCom();
    void CleanUpAfterLeavingVCom();
    void setVComStatusMsg(const QString& text);
    void setVComAuxStatusMsg(const QString& text);
    void setCaptureID(int id);
    void vComInverterDataBack(const QString& text);
    void AppendDebugMessage(const QStringList& lines);
    // Every incoming log line LogDataIn takes, before it is acted on (the debugger's view).
    void lineIn(const QString& line);
    // The master port went away while open (the cable was pulled); it is closed now.
    void masterPortLost();
    // An analogue reply line was taken into the channel values (Role 1 master, 2 slave).
    void analogueInputsUpdated(int Role);
    // A high-speed capture over the link is complete: `samples` per channel are collected.
    void hsDataRetrieved(int samples);
    // The link texts of setVComStatusMsg / setVComAuxStatusMsg are due in the status bar.
    void vComStatusRefresh();
    void vComAuxStatusRefresh();
    // An IOX7 is active and its inverter is to be queried once (the inverter programmer).
    void inverterQueryDue();
    // For the device settings dialog: firmware texts (empty: hidden, and for the master the
    // firmware-issue label shown) and input-mode labels ("NA" after a card was lost).
    void masterFirmwareChanged(const QString& text);
    void slaveFirmwareChanged(const QString& text);
    void masterInputModeChanged(const QString& text);
    void slaveInputModeChanged(const QString& text);

private:
    enum class Counter { Failed, Running, Finished };
    enum class Slot { Master, Slave };
    // Output, filter, input-wiring and inverter commands are logged even to a closed port;
    // scope and transfer requests pass a closed command gate.
    enum class Send { Gated, GatedAlwaysLogged, Ungated };

    // ---- virtual COM link (iox_vcom.cpp) ----
    std::unique_ptr<TApdComPortEx>& slot(Slot s) {
        return s == Slot::Master ? FComPort : FComPortAux;
    }
    bool openSlot(Slot s, int requested);
    void openWithPrompt(TApdComPortEx& port);
    void installHandlers(TApdComPortEx& port, Slot s);
    void connectCard(Slot s);
    void closeSlaveSlot();
    void freeSlot(Slot s);
    void cardLost(const QString& marker);
    void portLost(TApdComPortEx& port);
    TApdComPortEx* portNamed(const QString& marker) const;
    void identify(const QString& crdmrk, const QString& Data);
    // Names the port and takes the card's settings; false when the role is taken.
    bool identifyCard(TApdComPortEx& port, bool master, const QString& Data);
    void activate(int Role);
    // A card just activated gets every output's current state: it starts from its reset
    // values while the diagram shows what the outputs were set to.
    void sendOutputState(int Role);
    // After a connection attempt: an open port whose card never identified itself shows so.
    void checkIdentified(Slot s, int attempt);
    bool send(TApdComPortEx* port, const QByteArray& text, Send kind = Send::Gated);
    void writeRememberedPorts();
    QString applicationTitle() const;
    TApdComPort::AvailHandler availHandler(Slot s);
    TApdComPort::TriggerHandler triggerHandler(Slot s);

    // ---- virtual COM path of the operations (iox_vcomops.cpp) ----
    void sampleVCom();
    void setAnalogueValueVCom(int channel, double value);
    void setDigitalOutputValueVCom(int line, int on_off);
    void resetDigitalOutputsVCom();
    void closeProcessingVCom();
    void watchdogVCom();
    void setFilterVCom();
    void getFrequencyVCom(int channel);
    void getTwinFreqsVCom(int channel1, int channel2);
    void frequencyCountArrived(const QString& payload);
    enum class CountFor { Frequency, TwinFirst, TwinSecond };
    bool askCount(const QByteArray& command, CountFor reading);
    void digitalInputsArrived(int Role, const QString& payload, bool secondByte);
    void analogueInputsArrived(int Role, const QString& payload);
    // Scan finished (code 155): the master port to high-speed mode, the transfer requested.
    void scanFinished(const QString& payload);

    void sampleLegacy();

    static bool valid(CardDriver::Handle h) { return h >= 1; }
    void status(int panel, const QString& text);
    std::array<QString, 2> m_statusText; // main card, expansion card
    void fail(int panel, const QString& text);
    void closeHandle(CardDriver::Handle& h);
    void openIfClosed();
    void pause(int ms);
    void pauseUntil(qint64 startMs, int ms);

    // Requests. Reads of card memory use the reply size of the card's build.
    bool request(CardDriver::Handle h, quint32 code, std::span<const quint8> in,
                 std::span<quint8> out);
    bool writeRam(CardDriver::Handle h, quint16 location, quint16 value);
    bool writePort(CardDriver::Handle h, quint16 port, quint16 value);
    bool readPort(CardDriver::Handle h, quint16 port, quint8& value);
    bool readRam(CardDriver::Handle h, TDeviceType build, quint16 location, qint16& firstWord);

    void pairCards();
    void takeSingleCard();
    void readAnalogueInputs(bool expansion);
    void readMultiplexedInputs();
    void readDigitalInputs(bool expansion);
    void filterInto(qint16& stored, int raw) const;
    Counter counterState();
    bool readCount(int& count);
    bool startCount(int line);
    bool readBlock(int location, std::array<qint16, 32>& into);
    bool writeAnalogueWords(CardDriver::Handle h, quint16 location, std::span<const int> outputs);
    bool writeMainOutputs(quint16 word);

    TRigConfig& m_config;
    std::unique_ptr<CardDriver> m_driver;
    Pause m_pause;

    CardDriver::Handle sDriverHandle1 = 0, sDriverHandle2 = 0;
    CardDriver::Handle fDriverHandle1 = 0, fDriverHandle2 = 0;
    bool FCheckIfPortsOpen = false;
    bool FCheckIfSetInputModeSucceded = false;
    bool FLegIOActive = true;
    bool FvComIOActive = false;
    bool m_quiet = false; // program end: no status texts
    bool m_processingClosed = false;

    std::unique_ptr<TApdComPortEx> FComPort;    // master slot
    std::unique_ptr<TApdComPortEx> FComPortAux; // slave slot
    TReceiveBuffers m_masterBuffers, m_slaveBuffers;
    bool FvComMasterIOXided = false;
    bool FvComSlaveIOXided = false;
    bool FMainCardActive = false;
    bool FAuxCardActive = false;
    bool FisIOX7 = false;
    TIOXInputMode fIOXimMaster = TIOXInputMode::NONE;
    TIOXInputMode fIOXimSlave = TIOXInputMode::NONE;
    TCaptureID F_CaptureApparatus = TCaptureID::nothing;
    bool F_SENT_queryIOX7automatically_MESSAGE = false;
    bool m_gateOpen = true; // the command gate: closed during a scope capture
    std::function<bool()> m_userClicked;
    std::function<bool()> m_changingExercise;
    std::vector<TFrequencyReader*> m_frequencyReaders;
    THS_data_SerialConnector m_collector;

    quint16 m_mainOutputWord = 0; // bit n: main line n (bits 8..15 mirror lines 8..15)
    quint16 m_expnOutputWord = 0; // bit n: expansion line 8 + n
    std::array<quint16, 4> m_aoWords{};

    // Reads sent to the master / slave card since its last analogue line; above
    // MaxReadsUnanswered until the first line after activation.
    std::array<int, 2> m_readsUnanswered{MaxReadsUnanswered + 1, MaxReadsUnanswered + 1};
    qint64 m_readingsReceived = 0;
    int m_connectAttempts = 0;
    bool m_openingPort = false; // inside openWithPrompt
    // The count requests sent and not yet answered, oldest first: the card answers them in
    // turn, so each reply goes to the reading that asked for it.
    std::deque<CountFor> m_countsAsked;
    bool m_twinCounts = false; // a twin-frequency reading asks for counts
    // Analogue outputs as last set, 0..3 main and 100..103 expansion (as 4..7), whichever
    // path was active; none before the first setting.
    std::array<std::optional<int>, 8> m_analogueSet{};
};

} // namespace tessary

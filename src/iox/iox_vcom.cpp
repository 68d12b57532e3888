// TKwIOX's virtual COM link: opening the master and slave ports, identifying the card on
// each and giving it its role, activating it, leaving the link, the reply lines the
// dispatcher hands back, and a lost port.

#include "iox/comargument.h"
#include "iox/comportex.h"
#include "iox/iox.h"
#include "iox/ioxtexts.h"
#include "iox/serialstatusdump.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace tessary {

namespace {

constexpr int MarkerLength = 2;
constexpr int PrefixLength = 5; // marker + three-digit code
constexpr int MasterRole = 1;
constexpr int SlaveRole = 2;
constexpr int IdentificationWaitMs = 3000; // a card answers "COR" within milliseconds
// Titles of rigs whose cards count as active once identified, without the input-mode
// acknowledgement.
const QStringList ActivatedOnIdentification{QStringLiteral("R4-MKII-50"),
                                            QStringLiteral("R4-MKII-90")};

} // namespace

// ---- Start parameters and remembered ports ----

void TKwIOX::setPreAssignedPorts(int comM, int comS) {
    FpreAssignedPortValCOMm = comM;
    FpreAssignedPortValCOMs = comS;
}

void TKwIOX::loadRememberedPorts() {
    FlastPortValCOMm = FlastPortValCOMs = -1;
    if (RigRegistry* reg = m_config.Reg.get()) {
        FlastPortValCOMm = reg->readInteger(iox::RegLastComMaster, -1);
        FlastPortValCOMs = reg->readInteger(iox::RegLastComSlave, -1);
    }
    FtryAutoComConnect = true;
}

void TKwIOX::writeRememberedPorts() {
    if (RigRegistry* reg = m_config.Reg.get()) {
        reg->writeInteger(iox::RegLastComMaster, vcomPortMaster());
        reg->writeInteger(iox::RegLastComSlave, vcomPortSlave());
        reg->flush();
    }
}

QString TKwIOX::getParsedVComPortsValues() const {
    return comArgument(vcomPortMaster(), vcomPortSlave());
}

// ---- Properties ----

bool TKwIOX::vComPortOpen() const {
    return FComPort && FComPort->isOpen();
}

bool TKwIOX::vComPortOpenAux() const {
    return FComPortAux && FComPortAux->isOpen();
}

int TKwIOX::vcomPortMaster() const {
    const TApdComPortEx* port = portNamed(iox::MasterMarker);
    return port ? port->ComNumber : -1;
}

int TKwIOX::vcomPortSlave() const {
    const TApdComPortEx* port = portNamed(iox::SlaveMarker);
    return port ? port->ComNumber : -1;
}

bool TKwIOX::isIOX7mode() const {
    return m_config.FisIOX7mode;
}

bool TKwIOX::queryIOX7automatically() const {
    return m_config.FqueryIOX7atstartUp;
}

TApdComPortEx* TKwIOX::portNamed(const QString& marker) const {
    if (FComPortAux && FComPortAux->Name == marker)
        return FComPortAux.get();
    if (FComPort && FComPort->Name == marker)
        return FComPort.get();
    return nullptr;
}

QString TKwIOX::applicationTitle() const {
    // An exercise adds ": <exercise>" to the rig title.
    return m_config.SpreadSheet_title.section(QStringLiteral(": "), 0, 0);
}

// ---- Opening a port ----

TApdComPort::AvailHandler TKwIOX::availHandler(Slot s) {
    TReceiveBuffers& buffers = s == Slot::Master ? m_masterBuffers : m_slaveBuffers;
    // The variant follows the rig flag at each event.
    return [this, &buffers](TApdComPort& port, int count) {
        receiveCharacters(port, count, buffers, isIOX7mode());
    };
}

TApdComPort::TriggerHandler TKwIOX::triggerHandler(Slot s) {
    TReceiveBuffers& buffers = s == Slot::Master ? m_masterBuffers : m_slaveBuffers;
    return [this, &buffers](TApdComPort& port, int handle) {
        dataTriggerHit(port, handle, buffers, isIOX7mode());
    };
}

void TKwIOX::installHandlers(TApdComPortEx& port, Slot s) {
    port.setAvailHandler(availHandler(s));
    port.setTriggerHandler(triggerHandler(s));
    port.setLostHandler([this, &port](TApdComPort&) { portLost(port); });
}

bool TKwIOX::openSlot(Slot s, int requested) {
    std::unique_ptr<TApdComPortEx>& port = slot(s);
    const bool created = !port;
    if (created) {
        port = std::make_unique<TApdComPortEx>(nullptr, s == Slot::Master ? iox::MasterSlotName
                                                                          : iox::SlaveSlotName);
        installHandlers(*port, s);
    }
    port->Close();
    const std::unique_ptr<TApdComPortEx>& other =
        slot(s == Slot::Master ? Slot::Slave : Slot::Master);
    if (TAvailablePorts::automaticPort(other ? other->ComNumber : 0) == 0) {
        showWarning(iox::NoComPort);
        PortOpenedSuccessfully = false;
        return false;
    }
    if (created)
        dataTriggerRepFor(*port).regTriggers();
    port->ComNumber = 0;
    port->PromptForPort = true;
    // The prompt offers the port this slot used last.
    port->PreferredPort = s == Slot::Master ? FlastPortValCOMm : FlastPortValCOMs;
    port->AutoOpen = false;
    if (!TAvailablePorts::isRegistered(this)) {
        TAvailablePorts::RegisterLogDataOutMeth([this](const QString& line) { LogDataOut(line); },
                                                this);
        TAvailablePorts::RegisterLogDataInMeth([this](const QString& line) { LogDataIn(line); },
                                               this);
    }
    port->FLocked = true;
    // Numbers below 2 are never opened directly: the user chooses.
    port->ComNumber = requested >= 2 ? requested : 0;
    openWithPrompt(*port);
    PortOpenedSuccessfully = port->isOpen();
    port->FLocked = false;
    return PortOpenedSuccessfully;
}

// While it runs, requests to connect or to leave the link are dropped: the prompt already
// answers one, and its dialogs run the event loop, where a queued reconnect or a click would
// otherwise free the port being opened.
void TKwIOX::openWithPrompt(TApdComPortEx& port) {
    const QScopedValueRollback opening(m_openingPort, true);
    for (;;) {
        const std::optional<PortOpenError> error = port.Open();
        if (!error || error->kind == PortOpenError::Kind::BadId)
            return;
        port.Close();
        if (error->kind == PortOpenError::Kind::NoPortSelected) {
            if (ask(iox::SelectComPort, MessageButtons::YesNo) == MessageAnswer::Yes)
                continue;
            port.ComNumber = 0;
            return;
        }
        port.ComNumber = 0;
        showError(error->className + iox::OpenErrorRaised + error->message);
        return;
    }
}

// ---- Connecting ----

void TKwIOX::switchIOtoIOXVComMaster() {
    if (m_openingPort)
        return;
    FLegIOActive = FvComIOActive = false;
    connectCard(Slot::Master);
}

void TKwIOX::switchIOtoIOXVComSlave() {
    if (m_openingPort)
        return;
    FLegIOActive = FvComIOActive = false;
    if (FComPortAux)
        closeSlaveSlot();
    else
        connectCard(Slot::Slave);
}

void TKwIOX::ActivateIOXVComAux() {
    connectCard(Slot::Slave);
}

void TKwIOX::connectCard(Slot s) {
    if (m_openingPort)
        return;
    const bool master = s == Slot::Master;
    PortOpenedSuccessfully = false;
    int& preAssigned = master ? FpreAssignedPortValCOMm : FpreAssignedPortValCOMs;
    const int remembered = master ? FlastPortValCOMm : FlastPortValCOMs;
    const auto isOpen = [this, s] { return slot(s) && slot(s)->isOpen(); };
    // The remembered port first; when it is gone, the one the program was started with.
    for (const int wanted : {FtryAutoComConnect ? remembered : -1, preAssigned}) {
        if (wanted > 0 && !isOpen())
            openSlot(s, wanted);
    }
    if (!isOpen()) {
        const bool userAsked = m_userClicked && m_userClicked();
        if (userAsked)
            openSlot(s, -1);
        if (!isOpen()) {
            preAssigned = -1;
            if (userAsked && !master)
                closeSlaveSlot();
            else
                switchIOtoLegacyDriver(true);
            return;
        }
    }
    preAssigned = -1;
    TApdComPortEx& port = *slot(s);
    if (master)
        Q_EMIT VComOneIsSet(port.ComNumber);
    else
        Q_EMIT VComTwoIsSet(port.ComNumber);
    send(&port, vcom::COR);
    QTimer::singleShot(IdentificationWaitMs, this,
                       [this, s, attempt = ++m_connectAttempts] { checkIdentified(s, attempt); });
    // The slave follows only a master that opened: after a failed master the link was
    // left, and a slave alone would switch the virtual COM path on beside the legacy one.
    if (master && m_config.Using_EXP)
        ActivateIOXVComAux();
}

// ---- Identification and activation ----

void TKwIOX::checkIdentified(Slot s, int attempt) {
    const TApdComPortEx* port = slot(s).get();
    if (attempt != m_connectAttempts || port == nullptr || !port->isOpen() ||
        port->FRole != TApdComPortRole::na)
        return;
    // An open port is no connection: the status bar says that no card answered on it.
    const QString text = iox::noCardStatus(port->ComNumber);
    if (s == Slot::Master) {
        Q_EMIT setVComStatusMsg(text);
        Q_EMIT vComStatusRefresh();
    } else {
        Q_EMIT setVComAuxStatusMsg(text);
        Q_EMIT vComAuxStatusRefresh();
    }
}

void TKwIOX::identify(const QString& crdmrk, const QString& Data) {
    TApdComPortEx* port = portNamed(crdmrk);
    // A reply from a port the link no longer holds has nobody to name.
    if (port == nullptr || Data.size() < 2)
        return;
    const QChar card = Data.at(Data.size() - 2);
    const bool master = card == u'0';
    if ((!master && card != u'1') || !identifyCard(*port, master, Data))
        return;
    if (FisIOX7)
        activate(MasterRole);
    if (ActivatedOnIdentification.contains(applicationTitle()))
        activate(master ? MasterRole : SlaveRole);
}

bool TKwIOX::identifyCard(TApdComPortEx& port, bool master, const QString& Data) {
    const QString& marker = master ? iox::MasterMarker : iox::SlaveMarker;
    // A role that is taken is not given again, except to its own port answering a new
    // connection (after a lost port): without that, a reconnected card would never be
    // activated again, since connecting clears both path flags.
    const TApdComPortEx* holder = portNamed(marker);
    if (holder != nullptr && (holder != &port || FvComIOActive))
        return false;
    // Only a port without a role takes the name.
    if (port.Name != (master ? iox::SlaveMarker : iox::MasterMarker)) {
        port.Name = marker;
        port.FRole = master ? TApdComPortRole::ms : TApdComPortRole::sl;
    }
    const auto identified =
        master ? &TKwIOX::VComMasterIOXidentified : &TKwIOX::VComSlaveIOXidentified;
    const auto firmwareChanged =
        master ? &TKwIOX::masterFirmwareChanged : &TKwIOX::slaveFirmwareChanged;
    (master ? FvComMasterIOXided : FvComSlaveIOXided) = true;
    Q_EMIT(this->*identified)(port.ComNumber);
    (master ? FMainCardActive : FAuxCardActive) = true;
    (master ? MasterFirmware : SlaveFirmware) = Data;
    Q_EMIT(this->*firmwareChanged)(Data);
    TIOXInputMode& mode = master ? fIOXimMaster : fIOXimSlave;
    mode = inputModeFromRig(master ? m_config.GetrigConfIOXmodeMaster()
                                   : m_config.GetrigConfIOXmodeSlave());
    // The model tag: the four characters that end three before the end.
    if (master && Data.size() >= 7 && Data.mid(Data.size() - 7, 4) == u"IOX7") {
        FisIOX7 = true;
        Q_EMIT EnableIOX7mode();
        if (!isIOX7mode()) {
            // Shown after this line's hand-over, so the dispatcher is not held up.
            QTimer::singleShot(0, this, [] {
                messages().message(MessageKind::Warning, iox::WarningCaption, iox::IOX7OnIOX5,
                                   MessageButtons::Ok);
            });
        }
    }
    // An IOX7 master needs no wiring command: it is activated at once.
    if (!master || !FisIOX7)
        send(portNamed(marker), vcom::setInputMode(mode), Send::GatedAlwaysLogged);
    return true;
}

void TKwIOX::activate(int Role) {
    const bool master = Role == MasterRole;
    if (Role != MasterRole && Role != SlaveRole)
        return;
    TApdComPortEx* port = portNamed(master ? iox::MasterMarker : iox::SlaveMarker);
    if (port == nullptr)
        return;
    port->FMode = master ? fIOXimMaster : fIOXimSlave;
    setAnalogueRecordCount(*port, port->FMode);
    if (master) {
        FMainCardActive = true;
        Q_EMIT vComMasterIOXmode();
        Q_EMIT masterInputModeChanged(inputModeText(port->FMode));
        CollectingFrequency = CollectingFrequency1 = CollectingFrequency2 = false;
        m_countsAsked.clear();
        NextChannel = 1;
    } else {
        FAuxCardActive = true;
        Q_EMIT vComSlaveIOXmode();
        Q_EMIT slaveInputModeChanged(inputModeText(port->FMode));
    }
    FvComIOActive = true;
    // Readings count as coming in only once this card has answered a read.
    m_readsUnanswered[std::size_t(Role - 1)] = MaxReadsUnanswered + 1;
    sendOutputState(Role);
}

// ---- Readings coming in ----

bool TKwIOX::deliveringReadings() const {
    if (FLegIOActive)
        return PortsOpen;
    if (!FvComIOActive || (!FMainCardActive && !FAuxCardActive))
        return false;
    const auto answering = [this](bool active, const QString& marker, std::size_t card) {
        const TApdComPortEx* port = portNamed(marker);
        return !active ||
               (port != nullptr && port->isOpen() && m_readsUnanswered[card] <= MaxReadsUnanswered);
    };
    return answering(FMainCardActive, iox::MasterMarker, 0) &&
           answering(FAuxCardActive, iox::SlaveMarker, 1);
}

QString TKwIOX::notDeliveringReason() const {
    if (FLegIOActive)
        return iox::NoReadingsLegacy;
    const TApdComPortEx* master = FComPort.get();
    if (!FvComIOActive) {
        if (master != nullptr && master->isOpen() && master->FRole == TApdComPortRole::na)
            return iox::noCardReason(master->ComNumber);
        return iox::NoReadingsConnecting;
    }
    const bool closed =
        (FMainCardActive && !vComPortOpen()) || (FAuxCardActive && !vComPortOpenAux());
    return closed ? iox::NoReadingsClosed : iox::NoReadingsSilent;
}

// ---- Leaving the link ----

void TKwIOX::cardLost(const QString& marker) {
    const bool master = marker == iox::MasterMarker;
    if (!master && marker != iox::SlaveMarker)
        return;
    if (TApdComPortEx* port = portNamed(marker)) {
        port->Name = master ? iox::MasterSlotName : iox::SlaveSlotName;
        port->FRole = TApdComPortRole::na;
        port->FMode = TIOXInputMode::NONE;
    }
    if (master) {
        FvComMasterIOXided = false;
        MasterFirmware.clear();
        Q_EMIT masterFirmwareChanged(QString());
        Q_EMIT masterInputModeChanged(iox::InputModeNA);
        Q_EMIT VComLostMaster();
    } else {
        FvComSlaveIOXided = false;
        SlaveFirmware.clear();
        Q_EMIT slaveFirmwareChanged(QString());
        Q_EMIT slaveInputModeChanged(iox::InputModeNA);
        Q_EMIT VComLostSlave();
    }
}

void TKwIOX::freeSlot(Slot s) {
    std::unique_ptr<TApdComPortEx>& port = slot(s);
    if (!port)
        return;
    port->RemoveAllTriggers();
    port->Close();
    cardLost(port->Name);
    port.reset();
    (s == Slot::Master ? m_masterBuffers : m_slaveBuffers) = {};
}

void TKwIOX::closeSlaveSlot() {
    freeSlot(Slot::Slave);
}

void TKwIOX::switchIOtoLegacyDriver(bool AForce) {
    if (m_openingPort)
        return;
    if (!AForce) {
        const bool changing = m_changingExercise && m_changingExercise();
        if (ask(changing ? iox::LeaveForExercise : iox::LeaveSession, MessageButtons::YesNo,
                MessageKind::Warning) != MessageAnswer::Yes)
            return;
    }
    Q_EMIT CleanUpBeforeLeavingVCom();
    writeRememberedPorts();
    FLegIOActive = FvComIOActive = FMainCardActive = FAuxCardActive = FisIOX7 = false;
    freeSlot(Slot::Master);
    // Also without an expansion card: a slave port opened by hand would stay busy.
    freeSlot(Slot::Slave);
    Q_EMIT CleanUpAfterLeavingVCom();
    FLegIOActive = true;
}

// ---- A lost port ----

void TKwIOX::portLost(TApdComPortEx& port) {
    // The card keeps its role and the path stays active: commands to the closed port are
    // dropped and its status text reads "IOX: vCOM Closed" until the user reconnects.
    port.Close();
    if (!m_quiet)
        showError(iox::ConnectionLost);
    TAvailablePorts::LogDataOut(&port, iox::ConnectionLostMarker);
    if (&port == FComPort.get())
        Q_EMIT masterPortLost();
}

// ---- Sending ----

bool TKwIOX::send(TApdComPortEx* port, const QByteArray& text, Send kind) {
    if (port == nullptr || text.isEmpty())
        return false;
    if (!m_gateOpen && kind != Send::Ungated)
        return false;
    if (!port->isOpen()) {
        if (kind == Send::GatedAlwaysLogged)
            TAvailablePorts::LogDataOut(port, QString::fromLatin1(text));
        return false;
    }
    TAvailablePorts::LogDataOut(port, QString::fromLatin1(text));
    if (port->PutString(text))
        return true;
    portLost(*port);
    return false;
}

// ---- Log lines ----

int TKwIOX::CardMarkerToCardRole(const QString& cardmrk) {
    if (cardmrk == iox::MasterMarker)
        return MasterRole;
    if (cardmrk == iox::SlaveMarker)
        return SlaveRole;
    return 0;
}

void TKwIOX::SplitCodeAndData(const QString& AData, int& code, int& Role, QString& crdmrk,
                              QString& Data) {
    crdmrk = AData.left(MarkerLength);
    Role = CardMarkerToCardRole(crdmrk);
    bool ok = false;
    code = AData.size() >= PrefixLength ? AData.mid(MarkerLength, 3).toInt(&ok) : -1;
    if (!ok)
        code = -1;
    Data = AData.mid(PrefixLength);
}

void TKwIOX::LogDataOut(const QString& AData) {
    if (AData.startsWith(iox::ConnectionLostMarker))
        cardLost(QStringLiteral("BOTH")); // names no card: the roles are kept
}

void TKwIOX::LogDataIn(const QString& AData) {
    Q_EMIT lineIn(AData);
    int code = -1, Role = 0;
    QString crdmrk, Data;
    SplitCodeAndData(AData, code, Role, crdmrk, Data);
    switch (code) {
    case 133:
        digitalInputsArrived(Role, Data, false);
        break;
    case 159:
        digitalInputsArrived(Role, Data, true);
        break;
    case 134:
        analogueInputsArrived(Role, Data);
        break;
    case 151:
        activate(Role);
        break;
    case 152:
        if (Role == MasterRole)
            frequencyCountArrived(Data);
        break;
    case 155:
        if (Role == MasterRole)
            scanFinished(Data);
        break;
    case 157:
        identify(crdmrk, Data);
        break;
    case 158:
        if (Role == MasterRole)
            Q_EMIT vComInverterDataBack(Data);
        break;
    default:
        break;
    }
}

// ---- Logging mode ----

void TKwIOX::SetVComLoggingMode() {
    if (!FComPort)
        return;
    TApdComPortEx* port = FComPort.get();
    TAvailablePorts::SetDispatcherToLog(*port, triggerHandler(Slot::Master),
                                        availHandler(Slot::Master),
                                        [port] { dataTriggerRepFor(*port).regTriggers(); });
    m_gateOpen = true;
}

void TKwIOX::TryToRestoreLogManually() {
    if (!FComPort || m_openingPort)
        return;
    m_gateOpen = false;
    TApdComPortEx& port = *FComPort;
    TDataTriggerRep& rep = dataTriggerRepFor(port);
    rep.unregTriggers();
    port.Close();
    port.PromptForPort = true;
    port.ComNumber = 0;
    openWithPrompt(port);
    rep.regTriggers();
    m_gateOpen = true;
}

void TKwIOX::listAvailableComPorts() {
    Q_EMIT AppendDebugMessage(TAvailablePorts::availablePortList());
}

} // namespace tessary

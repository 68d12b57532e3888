/*
 * Supplies the wording that the device code shows, logs or uses as registry names, as shared
 * constants plus three small functions that insert a handle or a port number. Nothing here keeps
 * state or decides when a text applies; callers choose one and may join a detail to it. The texts
 * fall into groups: prefixed status-bar states, registry names, and the messages, reasons and
 * markers of the virtual COM link.
 */
#pragma once
// The fixed texts of the device driver: status-bar link texts ("IOX: " main card,
// "IOX-XP: " expansion card), the channel error box and the registry value names.

#include <QString>

namespace tessary::iox {

inline const QString Closed = QStringLiteral("Closed");
inline const QString Open = QStringLiteral("Open");

// The prefix is the only thing that tells the two cards apart in otherwise equal texts such as OK
// and XpOK, so a changed text must keep the prefix of its card.
inline const QString OK = QStringLiteral("IOX: OK");
inline const QString XpOK = QStringLiteral("IOX-XP: OK");
inline const QString DriverError = QStringLiteral("IOX: Driver Error");
inline const QString XpDriverError = QStringLiteral("IOX-XP: Driver Error");
inline const QString NoDevice = QStringLiteral("IOX: No Device");
inline const QString ErrorSE = QStringLiteral("IOX: Error (SE)");
inline const QString ErrorDF = QStringLiteral("IOX: Error (DF)");
inline const QString ErrorFilter = QStringLiteral("IOX: Error (Filter)");
inline const QString XpDeviceError = QStringLiteral("IOX-XP: Device Error");
inline const QString AIError = QStringLiteral("IOX: A/I Error");
inline const QString XpAIError = QStringLiteral("IOX-XP: A/I Error");
inline const QString MPError = QStringLiteral("IOX: M/P Error");
inline const QString DIError = QStringLiteral("IOX: D/I Error");
inline const QString XpDIError = QStringLiteral("IOX-XP: D/I Error");
inline const QString AOError = QStringLiteral("IOX: A/O Error");
inline const QString XpAOError = QStringLiteral("IOX-XP: A/O Error");
inline const QString DOError = QStringLiteral("IOX: D/O Error");
inline const QString XpDOError = QStringLiteral("IOX-XP: D/O Error");
inline const QString WDError = QStringLiteral("IOX: W/D Error");
inline const QString RamError = QStringLiteral("IOX: Error (RAM)");
inline const QString HSError1 = QStringLiteral("IOX: H/S Error 1");
inline const QString HSError2 = QStringLiteral("IOX: H/S Error 2");

// "IOX: OK (S256)" / "IOX: OK (F256)": a single card of the slow or fast build and its handle.
inline QString singleCardOk(bool slow, int handle) {
    // The handle is printed in decimal as it comes, without a range check: singleCardOk(false, 12)
    // gives "IOX: OK (F12)".
    return (slow ? QStringLiteral("IOX: OK (S") : QStringLiteral("IOX: OK (F")) +
           QString::number(handle) + u')';
}

inline const QString InvalidChannel =
    QStringLiteral("Invalid channel number - please check data spreadsheet.");

// These names are lookup keys rather than display texts: with a changed spelling, a value stored
// under the old name is no longer found.
inline const QString RegFrequency = QStringLiteral("IOX Frequency");
inline const QString RegFilter = QStringLiteral("IOX Filter");
inline const QString RegLastComMaster = QStringLiteral("lastcom_m");
inline const QString RegLastComSlave = QStringLiteral("lastcom_s");

// ---- Virtual COM link ----

// Card markers: the name of a port, put in front of its log lines.
inline const QString MasterSlotName = QStringLiteral("xx");
inline const QString SlaveSlotName = QStringLiteral("yy");
// Spelled like the ms and sl enumerators of TApdComPortRole; keep the two in step.
inline const QString MasterMarker = QStringLiteral("ms");
inline const QString SlaveMarker = QStringLiteral("sl");

// The adjacent pieces are joined into one string, so a blank at the end of a piece is what
// separates its last word from the next piece. Line breaks inside the message are a bare \r, here
// and in the messages below.
inline const QString NoComPort = QStringLiteral(
    "The programm cannot find any available Comm Port on this system. \rPlease, check that USB "
    "connector to any Corvane device is working \rand check that the device is properly loaded "
    "and recognised by \rthe system by using the device manager.");
// Ends in a question, so whoever shows it needs a yes or no answer; "\r \r" leaves a blank line
// before that question.
inline const QString SelectComPort =
    QStringLiteral("A VCOM port must be selected from the list box of the auto-prompt \rwindow to "
                   "attempt a connection. \r \rDo you wish to reattempt the selection and "
                   "connection now?");
// A middle piece: the leading blank and the trailing ": " let a caller put a subject before it and
// the error message after it.
inline const QString OpenErrorRaised = QStringLiteral(" error raised, with message : ");
inline const QString IOX7OnIOX5 = QStringLiteral(
    "The conneced interface is recongnised as an IOX7 but the configuration \rsettings are set "
    "to drive an IOX5 interface, this might cause the  \rcommunication to fail. \rPlease, select "
    "the IOX7 mode from the IOX Configuration Tool and then \rrestart the application and "
    "attempt the connection again.");
inline const QString WarningCaption = QStringLiteral("Warning!");
// Why no readings come in (the sampling status while samples are held).
inline QString noCardStatus(int port) {
    // The port replaces %1: port 3 gives "IOX: vCOM(3) no card".
    return QStringLiteral("IOX: vCOM(%1) no card").arg(port);
}
inline QString noCardReason(int port) {
    // The same condition as a reason rather than a status: no prefix, a small first letter and no
    // full stop, so it can stand inside a sentence.
    return QStringLiteral("no interface card answers on vCOM(%1)").arg(port);
}
// This and the next three reasons have the same sentence-fragment form as noCardReason, which
// makes them interchangeable where a reason is inserted.
inline const QString NoReadingsLegacy = QStringLiteral("no interface card is open");
inline const QString NoReadingsConnecting = QStringLiteral("connecting to the interface");
inline const QString NoReadingsClosed = QStringLiteral("the interface link is closed");
inline const QString NoReadingsSilent = QStringLiteral("the interface card is not answering");
inline const QString LeaveSession =
    QStringLiteral("The software is currently communicating with the equipment.\rAre you sure "
                   "you want to terminate the session?");
inline const QString LeaveForExercise = QStringLiteral(
    "The software is currently communicating with the equipment.\rLoading a new exercise will "
    "interrupt the communication temporarily\rand reset all the controls to their default.\rDo "
    "you wish to load a new exercise?");
inline const QString ConnectionLost = QStringLiteral(
    "The software has stopped communicating with the equipment \rdue to a connection "
    "error.Please, check the USB connector and \rreconnect the software to the equipment.");
// The trailing blank leaves room for the detail joined on behind it.
inline const QString WrongScopeCnfg = QStringLiteral("Wrong Scope Cnfg: ");
// Logged as outgoing data for a port whose write failed.
inline const QString ConnectionLostMarker = QStringLiteral("X");
// Differs from all three results of inputModeText ("SE", "DIFF", "NONE"), so it cannot be mistaken
// for a mode.
inline const QString InputModeNA = QStringLiteral("NA");

} // namespace tessary::iox

#pragma once
// TApdComPortEx: a serial port of the virtual COM link with the role of the card on it,
// the input wiring sent to that card, and the texts the status bar shows for it.

#include "iox/serialcommands.h"
#include "platform/serial/comport.h"

namespace tessary {

class TApdComPortEx : public TApdComPort {
public:
    // Closed, 38400 8N1, 32 KiB input buffer, no prompting.
    explicit TApdComPortEx(QObject* owner, const QString& name) : TApdComPort(owner) {
        Name = name;
    }

    // The port number in decimal.
    QString ComPortNumberStr() const { return QString::number(ComNumber); }
    // "na", "m", "s".
    QString roleText() const {
        switch (FRole) {
        case TApdComPortRole::na:
            return QStringLiteral("na");
        case TApdComPortRole::ms:
            return QStringLiteral("m");
        case TApdComPortRole::sl:
            return QStringLiteral("s");
        }
        return QStringLiteral("Role?");
    }
    // "IOX: vCOM(5)m" while open, "IOX: vCOM Closed" while closed.
    QString statusText() const {
        if (!isOpen())
            return QStringLiteral("IOX: vCOM Closed");
        return QStringLiteral("IOX: vCOM(") + ComPortNumberStr() + u')' + roleText();
    }

    bool FLocked = false; // set while the link opens the port
    TApdComPortRole FRole = TApdComPortRole::na;
    TIOXInputMode FMode = TIOXInputMode::NONE;
};

} // namespace tessary

#include "app/duggerwiring.h"

#include "app/ui/master.h"
#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "tools/dugger/dugger.h"

#include <QAction>
#include <QMenu>

namespace tessary {

void wireDugger(TMaster& master, TKwIOX* device) {
    auto* window = new TFormDugger(&master);
    window->setObjectName(QStringLiteral("dugger"));
    window->hide();
    if (device != nullptr) {
        window->gateOpen = [device] { return device->commandGateOpen(); };
        window->portsInUse = [device] {
            QList<int> ports;
            for (const int port : {device->vcomPortMaster(), device->vcomPortSlave()}) {
                if (port > 0)
                    ports.append(port);
            }
            return ports;
        };
        QObject::connect(device, &TKwIOX::lineIn, window, [window](const QString& line) {
            if (window->isVisible())
                window->LogDebugKwDataIn(line);
        });
        QObject::connect(device, &TKwIOX::AppendDebugMessage, window, &TFormDugger::AppendInternal);
    }
    // The rig's outgoing lines for the verbose view; the listener goes with the window.
    auto* outgoing = new QObject(window);
    TAvailablePorts::RegisterLogDataOutMeth(
        [window](const QString& line) {
            if (window->isVisible())
                window->LogDebugKwDataOut(line);
        },
        outgoing);

    QMenu* tools = master.menu(QStringLiteral("&Tools"));
    if (tools == nullptr)
        return;
    tools->addSeparator();
    QAction* show = tools->addAction(QStringLiteral("Interface &Debugger"));
    show->setObjectName(QStringLiteral("showDugger"));
    QObject::connect(show, &QAction::triggered, window, [window] { toggleDugger(*window); });
    QAction* verbose = tools->addAction(QStringLiteral("Debugger: &Verbose Device Lines"));
    verbose->setObjectName(QStringLiteral("duggerVerbose"));
    verbose->setCheckable(true);
    QObject::connect(verbose, &QAction::toggled, window, [window] {
        window->ToggleCcomVerbatim();
        window->ToggleCcomVerbatim2();
    });
}

} // namespace tessary

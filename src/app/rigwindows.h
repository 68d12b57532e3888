#pragma once
// The results table and the diagram window in start-up, and the main window's sampling,
// table and exit commands that reach them.

#include "app/teachingwiring.h"
#include "app/ui/startup.h"

#include <QPointer>
#include <memory>

namespace tessary {

class TGraphForm;
class TGraphFormat;
class TLoggerHost;
class TSchedulerHost;
class TResultsMDI;
class TRigSession;
class TTableForm;

struct RigWindows {
    RigWindows();
    ~RigWindows();
    QPointer<TGraphFormat> GraphFormat;
    QPointer<TGraphForm> Graph;
    QPointer<TTableForm> Table;
    QPointer<TResultsMDI> Diagram;
    std::unique_ptr<TLoggerHost> LoggerHost;
    std::unique_ptr<TSchedulerHost> SchedulerHost; // the sources' host
    // The running rig: made with the table (it holds the workbook), started by the diagram.
    std::unique_ptr<TRigSession> Session;
    TeachingWindows Teaching; // the quiz and the presentation (with Using_WTG)
};

// Start-up functions that create the graph, table and diagram windows into `windows` and
// attach every window and command to the running rig; one function per window.
StartupWindows rigStartupWindows(RigWindows& windows, const CommandLine& commandLine);

} // namespace tessary

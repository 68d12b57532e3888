#include "app/oscilloscopewiring.h"

#include "app/ui/master.h"
#include "diagram/results.h"
#include "iox/iox.h"
#include "logging/history.h"
#include "logging/kwlogger.h"
#include "logging/table.h"
#include "rig/rigcfg.h"
#include "sources/analogue.h"
#include "sources/datalist.h"
#include "sources/digital.h"
#include "tools/oscilloscope/oscilloscope.h"
#include "tools/oscilloscope/scopecontroller.h"

#include <QApplication>

namespace tessary {

namespace {

QString sourceName(const TKwSource& source) {
    return source.long_text().isEmpty() ? source.Short_text() : source.long_text();
}

// "scope: running capture..", or the configuration and the capture held.
QString panelText(const TScopeController& scope) {
    if (scope.FIsCaptureRunning)
        return QStringLiteral("scope: running capture..");
    QString text = QStringLiteral("scope: active configuration loaded");
    if (scope.FHasCapturedData)
        text += QStringLiteral(" - data available: ") + QString::number(scope.capturedSamples());
    return text;
}

} // namespace

void wireOscilloscope(TMaster& master, const TRigConfig& config, TResultsMDI& diagram,
                      TTableForm& table) {
    TKwDataList* list = diagram.DataList();
    if (!config.ScopeFeature || list == nullptr)
        return;
    std::vector<ScopeChannel> analogue, digital;
    for (TKwSource* source : list->Sources()) {
        if (const auto* a = dynamic_cast<const TKwAnalogueInputSource*>(source))
            analogue.push_back({sourceName(*a), a->FChannel});
        else if (const auto* d = dynamic_cast<const TKwDigitalInputSource*>(source))
            digital.push_back({sourceName(*d), d->FChannel});
    }
    TKwIOX* device = diagram.Device();
    auto* scope = new TScopeController(device, config.FisIOX7mode, &master);
    auto* window = new TFormOscilloscope(*scope, std::move(analogue), std::move(digital),
                                         config.FPathConfigurationIni, &master);
    window->setObjectName(QStringLiteral("oscilloscope"));
    window->showHelp = [&master] { master.ShowHelp(true, QStringLiteral("7")); };

    TKwLoggerPanel* logger = &diagram.Logger();
    const auto history = [&master] { return master.findChild<THistoryForm*>(); };
    TScopeController::Host host;
    host.stopLogging = [logger, history] {
        logger->StopLogger();
        if (THistoryForm* h = history())
            h->StopHistory();
    };
    host.resumeLogging = [logger, history] {
        logger->ResumeLogger();
        if (THistoryForm* h = history(); h && h->isVisible())
            h->ResumeHistory();
    };
    host.setBusy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    host.takeData = [&table, list](const TScopeCapture& capture) {
        return table.GetScopeData(capture, list->Sources());
    };
    scope->setHost(std::move(host));

    QObject::connect(scope, &TScopeController::changedScope, &master, [&master, scope] {
        master.ChangedScope(panelText(*scope), scope->FIsCaptureRunning);
    });
    QObject::connect(&master, &TMaster::hsDataRetrieved, scope,
                     [scope](qint64 samples) { scope->VComCallBackDataReady(int(samples)); });
    if (device != nullptr)
        QObject::connect(device, &TKwIOX::CleanUpBeforeLeavingVCom, scope,
                         &TScopeController::AbortScan);
    master.ChangedScope(panelText(*scope), false);
    master.setCommandHandler(Cmd::Oscilloscope, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
}

} // namespace tessary

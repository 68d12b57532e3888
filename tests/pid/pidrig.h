/*
 * Sets up a rig in stages and gives up at the first one that fails, so a test must find ok true
 * before it uses the diagram, the panels or the controllers. The constructor loads the config,
 * writes the PID sheet to a temporary folder, points the config there, and then builds the window
 * and the panels. The simulated cards and the test share one model, so a test can also act on the
 * plant directly. After that, run() calls the logger and the panels' timer method by hand.
 */
#pragma once
// A sample rig for the PID panel tests: built by its diagram window on the simulated cards,
// with a panel on each controller, reading a copy of the rig's PID sheet that a test may
// change first. Time is the test's clock; run() moves the loops and the logger on.

#include "diagram/results.h"
#include "logging/kwlogger.h"
#include "logging/table.h"
#include "manual_clock.h"
#include "platform/workbook/f1book.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sim/cards/simulatedcards.h"
#include "sim/physics/rigmodel.h"
#include "sources/controller.h"
#include "sources/datalist.h"
#include "sources/digital.h"
#include "test_application.h"
#include "tools/pid/piddisplay.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tessary {

class PidRig {
public:
    PidRig(const char* rigName, const std::function<void(TF1Book&)>& editSheet = {}) {
        test::ensureApplication();
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/rigs/") + QLatin1String(rigName);
        model = std::make_shared<sim::RigModel>(sim::rigSetupFor(QString::fromLatin1(rigName)));
        config.PresetExercise = 1;
        if (!config.Initialise(folder))
            return;
        sheetPath = dir.filePath(QStringLiteral("piddefn.vts"));
        TF1Book sheet;
        if (sheet.Read(config.PID_Spreadsheet) == 0)
            return;
        if (editSheet)
            editSheet(sheet);
        if (!sheet.Write(sheetPath, int(wb::FileType::Vts2)))
            return;
        // Must come before the window and panels are built, so that Save in a test writes to the
        // copy and not to the rig's own sheet.
        config.PID_Spreadsheet = sheetPath;
        table = std::make_unique<TTableForm>();
        TResultsMDI::Options options;
        options.cardDriver = [this] { return sim::simulatedRigCards({}, model); };
        options.startLogger = false;
        diagram = std::make_unique<TResultsMDI>(config, *table, options);
        if (!diagram->ok())
            return;
        TKwDataList& list = *diagram->DataList();
        for (TKwSource* s : list.Sources())
            if (auto* c = dynamic_cast<TKwControllerSource*>(s)) {
                auto panel = std::make_unique<TPIDdisplay>(list, *c, list.MimicPanel);
                // The raw pointer is taken before the move empties the unique_ptr. Both vectors
                // grow together, so panels[i] belongs to controllers[i].
                panels.push_back(panel.get());
                controllers.push_back(c);
                c->AttachPanel(std::move(panel));
            }
        ok = true;
    }
    // The diagram was built on a reference to *table, so it has to go first.
    ~PidRig() {
        diagram.reset();
        table.reset();
    }

    // Rig time: the loops' timers every 250 ms, the logger every second.
    void run(double seconds) {
        // Each pass is a quarter second, and a fraction of a pass is dropped. The count restarts
        // with every call: run(0.25) is one pass without a logger tick, run(2) is eight passes
        // with ticks at k = 3 and 7.
        for (int k = 0; k < int(seconds * 4); ++k) {
            clock->advance(TPIDdisplay::TimerIntervalMs);
            if (k % 4 == 3)
                diagram->Logger().Tick();
            for (TPIDdisplay* p : panels)
                p->Timer1Timer();
        }
    }
    template <class S> S& first() const {
        for (TKwSource* s : diagram->DataList()->Sources())
            if (auto* found = dynamic_cast<S*>(s))
                return *found;
        // Ends the calling test as failed, so callers need no null check.
        throw std::logic_error("no such source on the rig");
    }
    TKwDigitalOutputSource& line(int channel) const {
        return diagram->DataList()->Sources().FindDigitalOutput(channel);
    }

    test::ScopedClock clock;
    test::ScopedMessages said;
    QTemporaryDir dir;
    QString sheetPath;
    std::shared_ptr<sim::RigModel> model;
    TRigConfig config;
    std::unique_ptr<TTableForm> table;
    std::unique_ptr<TResultsMDI> diagram;
    std::vector<TPIDdisplay*> panels;
    std::vector<TKwControllerSource*> controllers;
    bool ok = false;
};

inline void setMode(TPIDdisplay& panel, int mode) {
    panel.ModeofOperationClick(mode);
}

} // namespace tessary

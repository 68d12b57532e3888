#pragma once
// Sources on a diagram panel without windows around them: a run sheet whose row 2 is the
// live row, a device object without cards (tests set its values), a results table and a
// main window that record what the sources ask of them, and definitions built in code.

#include "iox/iox.h"
#include "manual_clock.h"
#include "platform/workbook/f1book.h"
#include "rig/datasourcedef.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sources/analogue.h"
#include "sources/datalist.h"
#include "sources/sourcefactory.h"
#include "test_application.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tessary::test {

struct RecordingTable : TSampleTable {
    explicit RecordingTable(TF1Book& run) : run(run) {}
    void WriteRow(TF1Book& source, int n, int sourceRow) override {
        rows.push_back({n, sourceRow, &source});
    }
    QString GetColumnFormat(int column) override {
        const QString f = run.book().sheet(1).numberFormat(2, column);
        return f.isEmpty() || f == QLatin1String("General") ? QStringLiteral("0.0") : f;
    }
    void WriteCapture(const TCaptureColumns& capture) override { captures.push_back(capture); }
    struct Row {
        int n;
        int sourceRow;
        TF1Book* source;
    };
    TF1Book& run;
    std::vector<Row> rows;
    std::vector<TCaptureColumns> captures;
};

struct RecordingHost : TSourceHost {
    double Offset() override { return offset; }
    bool AttachNote(QWidget*, QString& text) override {
        ++notesAsked;
        if (noteAnswers.empty() || !noteAnswers.front()) {
            if (!noteAnswers.empty())
                noteAnswers.pop_front();
            return false;
        }
        text = *noteAnswers.front();
        noteAnswers.pop_front();
        return true;
    }
    void Beep() override { ++beeps; }
    bool SchedulingActive() override { return schedulingActive; }
    bool SchedulerMenuEnabled() override { return schedulerMenu; }
    std::unique_ptr<TAOScheduler> CreateScheduler(TKwAnalogueOutputSource& owner,
                                                  QWidget* parent) override {
        return makeScheduler ? makeScheduler(owner, parent) : nullptr;
    }

    bool schedulingActive = false;
    bool schedulerMenu = false;
    std::function<std::unique_ptr<TAOScheduler>(TKwAnalogueOutputSource&, QWidget*)> makeScheduler;
    double offset = 0.0;
    int notesAsked = 0;
    int beeps = 0;
    std::deque<std::optional<QString>> noteAnswers; // nullopt: Cancel
};

// A definition row built in code. Positions default to a frame on the diagram.
struct Row {
    data_Source_types kind = FIXED_DATASRC;
    int column = 0;
    int channel = 0;
    double initial = 0.0;
    QString longText = QStringLiteral("Source");
    QString shortText;
    QString units;
    QString hint;
    int labelX = 10, labelY = 10, dataX = 10, dataY = 30, width = 60;
    // Calibration pairs (volts, engineering value).
    std::vector<std::pair<double, double>> pairs;

    Row& at(int lx, int ly, int dx, int dy) {
        labelX = lx, labelY = ly, dataX = dx, dataY = dy;
        return *this;
    }
    Row& nowhere() { return at(0, 0, 0, 0); }

    std::unique_ptr<TDataSource_Definition> make(int rowNumber) const {
        auto d = std::make_unique<TDataSource_Definition>();
        d->Row = rowNumber;
        d->FSourceType = kind;
        d->FColumn = column;
        d->FIOX_Channel = channel;
        d->FInitialVal = initial;
        d->FLongLabelText = longText;
        d->FShortLabelText = shortText;
        d->FUnitsLabelText = units;
        d->FHintText = hint;
        d->FMimicLabel_X_Pos = labelX;
        d->FMimicLabel_Y_Pos = labelY;
        d->FMimicData_X_Pos = dataX;
        d->FMimicData_Y_Pos = dataY;
        d->FMimic_Item_Width = width;
        d->MaxRawValueIndex = int(pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            d->FRawValue[k + 1] = pairs[k].first;
            d->FProcessedValue[k + 1] = pairs[k].second;
        }
        return d;
    }
};

// Pairs (0 V, 0) and (5 V, 100).
inline std::vector<std::pair<double, double>> zeroTo100() {
    return {{0.0, 0.0}, {5.0, 100.0}};
}

struct SourceRig {
    explicit SourceRig(TProgramType type = StandAloneApp) {
        config.ProgramType = type;
        device = std::make_unique<TKwIOX>(config, nullptr);
        run.setRow(2);
        registerAnalogueSources(factory);
        registerDerivedSources(factory);
        registerControllerSources(factory);
        registerTimingSources(factory);
        panel.resize(800, 600);
    }

    // Builds the list from the rows, on the panel or (`display` false) on none.
    TKwDataList& build(const std::vector<Row>& rows, bool display = true) {
        list = std::make_unique<TKwDataList>(display ? &panel : nullptr, config, *device, run,
                                             factory, &host);
        std::size_t next = 0;
        list->Initialise(table, [&]() -> std::unique_ptr<TDataSource_Definition> {
            if (next >= rows.size())
                return nullptr;
            ++next;
            return rows[next - 1].make(int(next));
        });
        return *list;
    }

    template <class S> S& source(int i = 0) {
        auto* s = dynamic_cast<S*>(list->Sources().Items(i));
        EXPECT_NE(s, nullptr);
        return *s;
    }

    void tick(bool display = true, int count = 0, double start = 0.0) {
        list->Update_All_Sources(display, count, start);
    }

    double cell(int col) const { return run.NumberRC(2, col); }
    QString text(int col) const { return run.TextRC(2, col); }
    void setCell(int col, double v) { run.setNumberRC(2, col, v); }

    struct App {
        App() { ensureApplication(); }
    } app; // first: the widgets below need it
    ScopedClock clock;
    ScopedMessages messages;
    TRigConfig config;
    std::unique_ptr<TKwIOX> device;
    TF1Book run;
    RecordingTable table{run};
    RecordingHost host;
    TSourceFactory factory;
    QWidget panel;
    std::unique_ptr<TKwDataList> list;
};

} // namespace tessary::test

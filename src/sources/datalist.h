#pragma once
// TKwDataList: owns every data source. It builds them from the data-source sheet through
// the factory, runs the update and display passes of each logger tick, takes samples into
// the results table and gives the gauges and history windows their lists.
//
// What the sources need from windows outside this module (results table, main window,
// offset window, note dialog) comes through the two seams below, so that the sources are
// tested without those windows.

#include "sources/kwlist.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace tessary {

class TF1Book;
class TAttachNote;
class TAOScheduler;
class TKwAnalogueOutputSource;
class TDataSource_Definition;
class TKwIOX;
class TRigConfig;
class TSourceFactory;

// A high-speed capture for the results: the seconds between samples and, per results column,
// its values from results row 2 down.
struct TCaptureColumns {
    double periodS = 0.0;
    std::vector<std::pair<int, std::vector<double>>> columns;
};

// The results table as the sources see it.
class TSampleTable {
public:
    virtual ~TSampleTable() = default;
    // Writes a capture into the newest results sheet from row 2 down (sample numbers in
    // column 2, times in column 3, then the columns), formats it and marks it unsaved.
    virtual void WriteCapture(const TCaptureColumns& capture) { Q_UNUSED(capture); }
    // Copies row `sourceRow` of `source` into row n + 1 of the newest results sheet.
    virtual void WriteRow(TF1Book& source, int n, int sourceRow) = 0;
    // The column's number format: the run sheet's format in row 2, "General" given as "0.0".
    virtual QString GetColumnFormat(int column) = 0;
};

// The main window and its small windows as the sources see them. The defaults suit a
// program without those windows (headless recording): no offset, no schedules.
class TSourceHost {
public:
    TSourceHost();
    virtual ~TSourceHost();
    TSourceHost(const TSourceHost&) = delete;
    TSourceHost& operator=(const TSourceHost&) = delete;

    // The offset window's current Offset.
    virtual double Offset() { return 0.0; }
    // The main window's FSchedulingActive.
    virtual bool SchedulingActive() { return false; }
    // Whether the main window's "Scheduler..." entry is enabled.
    virtual bool SchedulerMenuEnabled() { return false; }
    // The output time scheduler window of an analogue output, or null without one.
    virtual std::unique_ptr<TAOScheduler> CreateScheduler(TKwAnalogueOutputSource& owner,
                                                          QWidget* parent);
    // Shows the note dialog with `text` (which it keeps from one use to the next); true and
    // the typed text on OK.
    virtual bool AttachNote(QWidget* parent, QString& text);
    // The default beep of an alarm.
    virtual void Beep();

private:
    // One instance serves all note sources; a child of the diagram, which may go first.
    QPointer<TAttachNote> m_noteDialog;
};

class TKwDataList : public QObject {
public:
    using DefinitionReader = std::function<std::unique_ptr<TDataSource_Definition>()>;

    // `MimicPanel` is the windowed control the frames are built on (the diagram window);
    // `runBook` holds the live row. All must outlive the list. A null host takes the
    // defaults of TSourceHost.
    TKwDataList(QWidget* MimicPanel, TRigConfig& config, TKwIOX& device, TF1Book& runBook,
                const TSourceFactory& factory, TSourceHost* host = nullptr);
    ~TKwDataList() override;

    // Builds every source from the data-source sheet, row by row.
    void Initialise(TSampleTable& tablesrc);
    // The same from another reader of definitions (null or NO_MORE_DATASRC ends the list).
    void Initialise(TSampleTable& tablesrc, const DefinitionReader& next);

    void Update_All_Sources(bool UpDateDisplay, int Current_Count, double Start_Time);
    void TakeSample(int Sample_Transfer_Count);

    // Analogue inputs and conductivity probes, in list order, for gauges and history. The
    // arrays are the caller's; entries beyond their size are not written.
    void GetIOXHeaderList(QStringList& HeaderList, std::span<float> MaxVolts, QStringList& UnitList,
                          std::span<float> MinVolts) const;
    void GetIOXValues(QStringList& VoltageTexts, QStringList& ProcValueTexts,
                      std::span<float> ProcValues, std::span<float> VoltageValues) const;

    // The group frame of a FRAME_DATASRC row: captures the labels and images of earlier
    // rows that lie inside it.
    void AddFrame(QWidget* DisplayParent, const TDataSource_Definition& Source);

    QWidget* MimicPanel;
    const TKwList<TKwSource>& Sources() const { return m_list; }

    TRigConfig& Config() const { return m_config; }
    TKwIOX& Device() const { return m_device; }
    TF1Book& RunBook() const { return m_runBook; }
    // The results table given to Initialise (null before).
    TSampleTable* Table() const { return m_table; }
    TSourceHost& Host() const { return *m_host; }

    // The logger's sampling as the timing sources use it (set by whoever runs the logger;
    // unset: none): one sample row now, and the main window's sample, configure and
    // next-results commands on or off.
    std::function<void()> SampleNow;
    std::function<void(bool on)> EnableSampleCommands;
    // The main window's sampling status text, shown at once (a capture is under way).
    std::function<void(const QString& text)> ShowSampleStatus;

    // Conductivity probes show conductivity (true) or weight (false); the conductivity
    // option switches all of them.
    bool ConductivityDisplay = false;

private:
    void build(const TDataSource_Definition& def);
    void finish();

    TRigConfig& m_config;
    TKwIOX& m_device;
    TF1Book& m_runBook;
    const TSourceFactory& m_factory;
    TSampleTable* m_table = nullptr;
    std::unique_ptr<TSourceHost> m_defaultHost;
    TSourceHost* m_host;

    std::vector<std::unique_ptr<TDataSource_Definition>> m_definitions;
    std::vector<std::unique_ptr<TKwSource>> m_owned; // listed or not, in creation order
    std::vector<QPointer<QWidget>> m_frames;
    TKwList<TKwSource> m_list;
};

} // namespace tessary

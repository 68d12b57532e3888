#include "logging/rigsession.h"

#include "iox/iox.h"
#include "logging/kwlogger.h"
#include "logging/resultsbook.h"
#include "platform/carddriver/carddriver.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"
#include "sources/datalist.h"
#include "sources/sourcefactory.h"

#include <QDir>
#include <QImageReader>
#include <algorithm>

namespace tessary {

namespace {

// The results workbook as the sources see it.
class BookSamples : public TSampleTable {
public:
    explicit BookSamples(TResultsBook& book) : m_book(book) {}
    void WriteRow(TF1Book& source, int n, int sourceRow) override {
        m_book.WriteRow(source.book(), n, sourceRow);
    }
    QString GetColumnFormat(int column) override { return m_book.GetColumnFormat(column); }
    void WriteCapture(const TCaptureColumns& capture) override {
        ScopeImport scope{.periodS = capture.periodS};
        for (const auto& [column, values] : capture.columns) {
            scope.rows = std::max(scope.rows, int(values.size()));
            scope.channels.push_back({column, values});
        }
        m_book.WriteCapture(scope);
    }

private:
    TResultsBook& m_book;
};

// Without a display the drawing is not shown, but a rig whose drawing cannot be read is
// refused alike.
QString checkDrawing(const TRigConfig& config) {
    if (QImageReader(config.Backdrop).canRead())
        return {};
    return QStringLiteral("The diagram picture %1 could not be loaded.")
        .arg(QDir::toNativeSeparators(config.Backdrop));
}

} // namespace

TRigSession::TRigSession(TRigConfig& config, TResultsBook* book, QObject* parent)
    : QObject(parent), m_config(config),
      m_ownBook(book ? nullptr : std::make_unique<TResultsBook>()),
      m_book(book ? book : m_ownBook.get()) {}

TRigSession::~TRigSession() {
    Close();
}

bool TRigSession::Start(const Options& options, Display* display) {
    m_options = options;
    auto step = [this](const char* name) {
        if (m_options.trace)
            m_options.trace(QString::fromLatin1(name));
    };
    TRigConfig& config = m_config;
    step("TFormatGraph"); // no graph configuration window in this program yet

    m_logger = std::make_unique<TKwLoggerPanel>(config, m_options.loggerHost);
    step("TKwLoggerPanel");

    if (const QString problem = display ? display->LoadDrawing() : checkDrawing(config);
        !problem.isEmpty())
        return fail(problem);
    step("Background");

    m_device = std::make_unique<TKwIOX>(
        config, m_options.cardDriver ? m_options.cardDriver() : std::unique_ptr<CardDriver>());
    step("TKwIOX");

    m_factory = std::make_unique<TSourceFactory>();
    registerAllSources(*m_factory);
    m_dataList =
        std::make_unique<TKwDataList>(display ? display->Panel() : nullptr, config, *m_device,
                                      m_book->RunBook(), *m_factory, m_options.sourceHost);
    step("TKwDataList");
    // The timing sources take their own samples, with the sample commands off.
    m_dataList->SampleNow = [this] { m_logger->SampleNow(); };
    if (TLoggerHost* host = m_options.loggerHost) {
        m_dataList->EnableSampleCommands = [host](bool on) {
            host->EnableSampleCommand(on);
            host->EnableConfigure(on);
            host->EnableNextResults(on);
        };
        m_dataList->ShowSampleStatus = [host](const QString& text) {
            host->SetSampleStatus(text);
            host->UpdateStatusBar();
        };
    }

    if (!m_book->Initialise(config.Run_Spreadsheet))
        return fail(QStringLiteral("The run sheet %1 could not be read.")
                        .arg(QDir::toNativeSeparators(config.Run_Spreadsheet)));
    step("TTableForm.Initialise");

    m_sampleTable = std::make_unique<BookSamples>(*m_book);
    m_dataList->Initialise(*m_sampleTable);
    if (display)
        display->FramesBuilt();
    step("TKwDataList.Initialise");

    // No graph window yet: the main window keeps its graph commands disabled.
    m_logger->Initialise(*m_dataList, m_device.get(), m_options.startLogger);
    step("TKwLoggerPanel.Initialise");

    if (config.fTable_Sample_Count == 1 && m_options.loggerHost != nullptr)
        m_options.loggerHost->EnableNextResults(false);

    connect(m_logger.get(), &TKwLoggerPanel::sampleTaken, this, &TRigSession::sampleTaken);
    connect(m_logger.get(), &TKwLoggerPanel::samplingHeldChanged, this,
            &TRigSession::samplingHeldChanged);
    forwardDevice();
    return true;
}

void TRigSession::forwardDevice() {
    TKwIOX* device = m_device.get();
    connect(device, &TKwIOX::analogueInputsUpdated, this, &TRigSession::inputsUpdated);
    connect(device, &TKwIOX::hsDataRetrieved, this, &TRigSession::scanDataReady);
    connect(device, &TKwIOX::vComInverterDataBack, this, &TRigSession::inverterReply);
    connect(device, &TKwIOX::statusPanelText, this, &TRigSession::cardStatus);
    connect(device, &TKwIOX::VComMasterIOXidentified, this,
            [this] { Q_EMIT masterLinkChanged(true); });
    connect(device, &TKwIOX::VComLostMaster, this, [this] { Q_EMIT masterLinkChanged(false); });
    connect(device, &TKwIOX::VComSlaveIOXidentified, this,
            [this] { Q_EMIT slaveLinkChanged(true); });
    connect(device, &TKwIOX::VComLostSlave, this, [this] { Q_EMIT slaveLinkChanged(false); });
}

void TRigSession::Close() {
    // The logger's timer must not tick into a half-destroyed data list.
    if (m_logger)
        m_logger->StopLogger();
    m_logger.reset();
    m_dataList.reset();
    if (m_device)
        m_device->CloseProcessing();
    m_sampleTable.reset();
    m_factory.reset();
    m_device.reset();
}

bool TRigSession::fail(const QString& text) {
    m_error = text;
    showError(text);
    return false;
}

} // namespace tessary

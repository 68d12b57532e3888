#include "app/headless.h"

#include "app/carddrivers.h"
#include "diagram/results.h"
#include "iox/iox.h"
#include "logging/kwlogger.h"
#include "logging/table.h"
#include "platform/serial/comport.h"
#include "platform/services/messages.h"
#include "rig/rigcfg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessary {

namespace {

QString oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

void printLine(const QString& text) {
    std::fputs(qPrintable(QStringLiteral("tessary: ") + oneLine(text) + QLatin1Char('\n')), stderr);
}

// Nobody is there to answer: every question takes its safe default and is written to stderr;
// the save dialog answers with --out. The first error is kept as the reason of a failure.
class HeadlessMessages : public MessageService {
public:
    HeadlessMessages(QString outFile, int fileType)
        : m_outFile(std::move(outFile)), m_fileType(fileType) {}

    MessageAnswer message(MessageKind kind, const QString&, const QString& text,
                          MessageButtons buttons) override {
        if (kind != MessageKind::Error)
            printLine(text);
        else if (firstError.isEmpty())
            firstError = text;
        return safeDefaultAnswer(buttons);
    }
    FileDialogResult fileDialog(const FileDialogRequest& request) override {
        FileDialogResult result;
        if (request.mode != FileDialogRequest::Mode::Save)
            return result;
        result.accepted = true;
        result.path = m_outFile;
        result.filter = m_fileType - 1;
        return result;
    }
    bool askText(const QString&, const QString&, QString&, bool) override { return false; }

    QString firstError;

private:
    QString m_outFile;
    int m_fileType;
};

int failWith(const QString& text) {
    printLine(text);
    return 1;
}

constexpr int IdentificationTimeoutMs = 5000;

// Runs the event loop until `signal` of the device comes or the deadline passes.
template <typename Signal>
void waitFor(TKwIOX& device, Signal signal, const QDeadlineTimer& deadline) {
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&device, signal, &wait, &QEventLoop::quit);
    timeout.start(int(std::max<qint64>(deadline.remainingTime(), 0)));
    wait.exec();
}

// Connects the virtual COM link to the ports of the command line (never prompting) and
// waits, with the event loop running, until the master card is active and its first
// readings are in, so the first sample holds them. Empty when done; else why not.
QString connectLink(TKwIOX& device, const CommandLine& commandLine) {
    const QString port = QStringLiteral("COM%1").arg(commandLine.comM);
    // Checked first, so that the reason is one line rather than the link's own warnings.
    if (!PortTable::canOpen(commandLine.comM))
        return QStringLiteral("The interface port %1 could not be opened").arg(port);
    device.setPreAssignedPorts(commandLine.comM, commandLine.comS);
    device.FtryAutoComConnect = false; // the given ports win over remembered ones
    device.switchIOtoIOXVComMaster();
    if (!device.vComPortOpen())
        return QStringLiteral("The interface port %1 could not be opened").arg(port);
    const QDeadlineTimer deadline(IdentificationTimeoutMs);
    if (!device.vcomIOActive())
        waitFor(device, &TKwIOX::vComMasterIOXmode, deadline);
    if (!device.vcomIOActive() || !device.vComMasterIOXided())
        return QStringLiteral("No interface card answered on %1 within %2 s")
            .arg(port)
            .arg(IdentificationTimeoutMs / 1000);
    device.SampleNow();
    waitFor(device, &TKwIOX::analogueInputsUpdated, deadline);
    return {};
}

constexpr int SettleTimeoutMs = 3000;

// The input filter starts from 0 and closes 1/FilterWeight of the gap per read. A windowed
// run has read for a while before anyone samples; a recording samples at once, so it first
// reads until the gap is below a 12-bit count, or the time is up (over the link each read
// waits for its answer).
void settleInputs(TKwIOX& device) {
    const int weight = std::max(device.FilterWeight, 1);
    if (weight == 1)
        return;
    const double reads = std::ceil(std::log(1.0 / 4096) / std::log(1.0 - 1.0 / weight));
    const QDeadlineTimer deadline(SettleTimeoutMs);
    for (int i = 0; i < reads && !deadline.hasExpired(); ++i) {
        device.SampleNow();
        if (device.vcomIOActive())
            waitFor(device, &TKwIOX::analogueInputsUpdated, deadline);
    }
}

} // namespace

int headlessFileType(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == u"vts")
        return 1;
    if (ext == u"txt")
        return 3;
    if (ext == u"xls")
        return 4;
    if (ext == u"xlsx")
        return 6;
    return 0;
}

int runHeadlessRecording(const CommandLine& commandLine) {
    if (commandLine.outFile.isEmpty())
        return failWith(QStringLiteral("--record needs --out FILE"));
    const int fileType = headlessFileType(commandLine.outFile);
    if (fileType == 0)
        return failWith(QStringLiteral("%1: the results can be saved as .vts, .xlsx, .xls or .txt")
                            .arg(commandLine.outFile));
    auto service = std::make_unique<HeadlessMessages>(commandLine.outFile, fileType);
    HeadlessMessages& said = *service;
    std::unique_ptr<MessageService> previous = setMessageService(std::move(service));
    const auto restore = qScopeGuard([&previous] { setMessageService(std::move(previous)); });
    auto failed = [&said](const QString& fallback) {
        return failWith(said.firstError.isEmpty() ? fallback : said.firstError);
    };

    TRigConfig config;
    config.PresetExercise = commandLine.exercise;
    if (!config.Initialise(commandLine.rigFolder) || !said.firstError.isEmpty())
        return failed(QStringLiteral("The rig configuration could not be read from %1")
                          .arg(commandLine.rigFolder));
    if (config.fData_Capture_Type == 2 || config.fData_Capture_Type == 3)
        return failWith(QStringLiteral("This exercise takes no timed samples (capture type %1)")
                            .arg(config.fData_Capture_Type));

    TTableForm table;
    TResultsMDI::Options options;
    options.cardDriver = rigCardDriver(commandLine, config);
    options.startLogger = false;
    TResultsMDI diagram(config, table, options);
    if (!diagram.ok() || !said.firstError.isEmpty())
        return failed(diagram.error());

    // Ports on the command line: the rig is read over the virtual COM link.
    if (commandLine.comM > 0 && diagram.Device() != nullptr) {
        const QString failure = connectLink(*diagram.Device(), commandLine);
        if (!failure.isEmpty())
            return failWith(failure);
    }
    if (TKwIOX* device = diagram.Device())
        settleInputs(*device);
    const auto leaveLink = qScopeGuard([&diagram] {
        if (TKwIOX* device = diagram.Device(); device && device->comPort() != nullptr) {
            device->CloseProcessing();
            device->switchIOtoLegacyDriver(true);
        }
    });

    TKwLoggerPanel& logger = diagram.Logger();
    const int interval = commandLine.intervalMs > 0 ? commandLine.intervalMs
                         : config.MasterValues.SampleInterval > 0
                             ? config.MasterValues.SampleInterval
                             : config.LogSampleInterval;
    if (interval <= 0)
        return failWith(QStringLiteral("The sample interval must be above 0 ms"));
    logger.ApplyConfiguration(false, true, interval, logger.Sampling_Duration);
    // One tick per sample interval, so every tick takes the sample that is due.
    logger.LogTimer.setInterval(std::min(interval, logger.IOX_Read_Interval));

    int exitCode = 1;
    QObject::connect(&logger, &TKwLoggerPanel::sampleTaken, &logger, [&](int n) {
        if (n < commandLine.recordSamples)
            return;
        logger.StopLogger();
        if (table.SaveAs() && said.firstError.isEmpty())
            exitCode = 0;
        else
            failed(QStringLiteral("The results could not be saved to %1").arg(commandLine.outFile));
        QCoreApplication::exit(exitCode);
    });
    logger.SampleNow();
    logger.ResumeLogger();
    QCoreApplication::exec();
    return exitCode;
}

} // namespace tessary

// Whatever a card sends, in whatever pieces: the receive path of the virtual COM link
// (trigger matching, receive buffers, log lines, the dispatcher, TKwIOX's reply handling)
// and the high-speed collector with BuildData never crash, and what they pass on keeps
// its form. Seeds in rx_corpus/ follow the simulator's reply shapes:
//   rx_fuzz -max_total_time=600 <scratch corpus> fuzz/rx_corpus
//
// Input: a header, then the byte stream. The stream's first part is received in logging
// mode, the rest in high-speed mode by the collector, both cut into pieces as the header
// says.
//   [0] bit 0 IOX7 variant (else IOX5); bits 1-2 input mode (records per "IA" answer);
//       bit 3 the port is the slave ("sl"); bits 4-5 trigger kind; bits 6-7 filter weight
//   [1] scan inputs: CH1 low nibble, CH2 high nibble
//   [2] samples per channel - 1
//   [3..4] where high-speed mode begins (little-endian, modulo the stream's length + 1)
//   [5] number of piece lengths that follow (low nibble; 0: each part in one piece); bits
//       4-6 frequency counts awaited (single, first, second)
//   [6..] piece lengths - 1, used in turn

#include "iox/iox.h"
#include "iox/serialstatusdump.h"
#include "rig/rigcfg.h"
#include "rx_port.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace tessary;

constexpr std::size_t HeaderSize = 6;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// "ms"/"sl", a known three-digit code, then the payload: printable for every reply but
// the inverter's (taken from the raw buffer), with blanks between analogue records.
void checkLine(const QString& line, const QString& name) {
    check(line.startsWith(name) && line.size() >= name.size() + 3);
    bool ok = false;
    const int code = QStringView(line).mid(name.size(), 3).toInt(&ok);
    check(ok && code >= 128 && code <= 160);
    if (code == 158)
        return;
    for (const QChar ch : QStringView(line).mid(name.size() + 3))
        check((ch >= u'+' && ch <= u'z') || (code == 134 && ch == u' '));
}

// Cuts `bytes` into pieces of the given lengths, in turn; one piece without lengths.
template <typename Take>
void inPieces(QByteArrayView bytes, const std::vector<qsizetype>& lengths, Take take) {
    std::size_t next = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = lengths.empty() ? bytes.size() : lengths[next++ % lengths.size()];
        const qsizetype piece = std::min(length, bytes.size() - at);
        take(bytes.sliced(at, piece));
        at += piece;
    }
}

void receiveLogging(bool iox7, TIOXInputMode mode, const QString& name, int filter, int counts,
                    QByteArrayView stream, const std::vector<qsizetype>& lengths) {
    TRigConfig config;
    TKwIOX iox(config, nullptr);
    iox.FilterWeight = filter;
    iox.CollectingFrequency = counts & 1;
    iox.CollectingFrequency1 = counts & 2;
    iox.CollectingFrequency2 = counts & 4;
    iox.MainChannelInUse.fill(true);
    iox.ExpnChannelInUse.fill(true);
    TAvailablePorts::RegisterLogDataInMeth(
        [&iox, &name](const QString& line) {
            checkLine(line, name);
            iox.LogDataIn(line);
        },
        &iox);

    test::LoggingPort card(name, iox7, mode);
    // One dispatcher pass per piece, as the thread would run between reads; the rest after.
    inPieces(stream, lengths, [&card](QByteArrayView piece) {
        card.port.deliver(piece.toByteArray());
        TAvailablePorts::dispatchOnce();
    });
    while (TAvailablePorts::queuedIn() > 0 || TAvailablePorts::queuedOut() > 0)
        TAvailablePorts::dispatchOnce();
    TAvailablePorts::unregister(&iox);
}

void receiveScan(int ch1, int ch2, int nos, TypeTrigger trigger, QByteArrayView stream,
                 const std::vector<qsizetype>& lengths) {
    TScopeCnfg scan;
    scan.CH1 = ch1;
    scan.CH2 = ch2;
    scan.NOS = nos;
    scan.TrType = trigger;
    THS_data_SerialConnector collector;
    int reported = -1;
    collector.setCompleted([&reported](int samples) {
        check(reported < 0); // once per capture
        reported = samples;
    });
    collector.clear();
    collector.setConfig(scan);

    TApdComPortEx port(nullptr, QStringLiteral("ms"));
    test::collectInto(port, collector);
    inPieces(stream, lengths, [&port](QByteArrayView piece) { port.deliver(piece.toByteArray()); });

    check(collector.complete() == (reported >= 0));
    const int expected = reported > 0 ? reported : nos;
    if (!collector.BuildData(expected)) {
        check(!collector.FHasValidData && !collector.FErrorReport.isEmpty());
        return;
    }
    // Every reading belongs to one of the two inputs (to both when they are the same).
    const qsizetype readings = 2 * qsizetype(expected);
    if (ch1 == ch2)
        check(collector.fStrippedDataCh1.size() == readings &&
              collector.fStrippedDataCh2.size() == readings);
    else
        check(collector.fStrippedDataCh1.size() + collector.fStrippedDataCh2.size() == readings);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv); // lives for the whole run
    TAvailablePorts::start();
    // The dispatcher thread waits for a hand-over this thread never runs: passes are
    // driven by hand, and the thread is ended before the program's statics go.
    std::atexit(&TAvailablePorts::stop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HeaderSize)
        return 0;
    const std::uint8_t flags = data[0];
    const bool iox7 = flags & 1;
    const auto mode = static_cast<TIOXInputMode>(((flags >> 1) & 3) % 3);
    const QString name = flags & 8 ? QStringLiteral("sl") : QStringLiteral("ms");
    const auto trigger = static_cast<TypeTrigger>(((flags >> 4) & 3) % 3);
    const int filter = 1 + (flags >> 6);
    const int ch1 = data[1] & 0x0F;
    const int ch2 = data[1] >> 4;
    const int nos = 1 + data[2];
    const std::size_t lengthCount = data[5] & 0x0F;
    if (size < HeaderSize + lengthCount)
        return 0;
    std::vector<qsizetype> lengths;
    for (std::size_t i = 0; i < lengthCount; ++i)
        lengths.push_back(1 + data[HeaderSize + i]);

    const QByteArrayView stream(reinterpret_cast<const char*>(data) + HeaderSize + lengthCount,
                                qsizetype(size - HeaderSize - lengthCount));
    const qsizetype split = (data[3] | (data[4] << 8)) % (stream.size() + 1);
    receiveLogging(iox7, mode, name, filter, (data[5] >> 4) & 7, stream.first(split), lengths);
    receiveScan(ch1, ch2, nos, trigger, stream.sliced(split), lengths);
    return 0;
}

/*
 * Turns the byte stream of a scan into text that can be split, and that text into two lists of
 * value strings. A capture needs clear first and setConfig second, because clear also drops the
 * configuration. collect then takes chunks until the count derived from NOS is passed and calls
 * the completion callback. BuildData works on the finished text in FGLB, so it belongs after
 * completion.
 */
#include "iox/hscollector.h"

namespace tessary {

namespace {

constexpr int FirstInputCode = 135; // type byte of input 0
constexpr int LastInputCode = 150;
constexpr char Quote = '|';
constexpr char Del = '\r';
constexpr char Eq = '=';

const QString BuildFailed = QStringLiteral("Build Data has failed @: ");

} // namespace

// The completion callback survives a clear. The target falls to 0, so until setConfig is called a
// single non-printable byte would complete the collection.
void THS_data_SerialConnector::clear() {
    FGLnp = 0;
    FGLB.clear();
    fLastScopeCnf.reset();
    fTargetNOSby4m1 = 0;
    fStrippedDataCh1.clear();
    fStrippedDataCh2.clear();
    FHasValidDataCount = false;
    FHasValidData = false;
    FErrorReport = QStringLiteral("no data is held");
    m_complete = false;
}

void THS_data_SerialConnector::setConfig(const TScopeCnfg& config) {
    fLastScopeCnf = config;
    // A sample is two readings with two non-printable bytes each, the type byte and CR. NOS = 500
    // gives 1999, and the 2000th such byte completes the collection.
    fTargetNOSby4m1 = 4 * config.NOS - 1;
}

void THS_data_SerialConnector::collect(const QByteArray& chunk) {
    if (m_complete)
        return;
    QString S;
    for (const char c : chunk) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x21 && b <= 0x7F) {
            S += QLatin1Char(c);
            continue;
        }
        // The value 512 of input 0 arrives as 512, byte 135 and CR, and is stored as 512=135|, CR
        // and another bar. CR keeps its own character because BuildData splits on it.
        if (b < 14)
            S += QLatin1Char(c) + QLatin1Char(Quote);
        else
            S += QLatin1Char(Eq) + QString::number(b) + QLatin1Char(Quote);
        ++FGLnp;
    }
    FGLB += S;
    // Ends with the last reading's CR (4 × NOS non-printables): stopping one byte earlier,
    // as the count's name suggests, would drop the final reading whenever a chunk ends
    // between its type byte and its CR.
    if (FGLnp <= fTargetNOSby4m1)
        return;
    m_complete = true;
    // With the final CR and its bar cut off and a bar put in front, the first and last items have
    // the same |512=135| form as those between them.
    FGLB = QLatin1Char(Quote) + FGLB.chopped(qMin<qsizetype>(FGLB.size(), 2));
    FHasValidDataCount = FGLnp > 0 && FGLnp % 4 == 0;
    if (m_completed)
        m_completed(FHasValidDataCount ? FGLnp / 4 : 0);
}

bool THS_data_SerialConnector::BuildData(int expectedSamples) {
    FHasValidData = false;
    fStrippedDataCh1.clear();
    fStrippedDataCh2.clear();
    QStringList items;
    for (QString item : FGLB.split(QLatin1Char(Del))) {
        if (item.startsWith(QLatin1Char(Quote)))
            item.remove(0, 1);
        if (item.endsWith(QLatin1Char(Quote)))
            item.chop(1);
        if (!item.isEmpty())
            items.append(item);
    }
    // Each sample gives one item per channel, so 500 samples need exactly 1000 items.
    if (items.size() != 2 * expectedSamples) {
        FErrorReport = BuildFailed + QString::number(items.size() / 2) +
                       QStringLiteral("samples recovered: ") + QString::number(expectedSamples) +
                       QStringLiteral(" expected.");
        return false;
    }
    if (!fLastScopeCnf) {
        FErrorReport =
            BuildFailed + QStringLiteral("Attempted to process data with no related Scope "
                                         "Configuration! ");
        return false;
    }
    const QString code1 = QString::number(FirstInputCode + fLastScopeCnf->CH1);
    const QString code2 = QString::number(FirstInputCode + fLastScopeCnf->CH2);
    const auto valid = [](const QString& code) {
        const int n = code.toInt();
        return n >= FirstInputCode && n <= LastInputCode;
    };
    if (!valid(code1)) {
        FErrorReport = BuildFailed +
                       QStringLiteral("Scope Configuration holds an invalid channel one number: ") +
                       QString::number(fLastScopeCnf->CH1);
        return false;
    }
    if (!valid(code2)) {
        FErrorReport = BuildFailed +
                       QStringLiteral("Scope Configuration holds an invalid channel two number: ") +
                       QString::number(fLastScopeCnf->CH2);
        return false;
    }
    QString wrong;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        // 512=135 splits into value 512 and code 135. An item without an equals sign gets an empty
        // code, matches neither channel and is reported as wrong.
        const qsizetype eq = item.lastIndexOf(QLatin1Char(Eq));
        const QString code = eq < 0 ? QString() : item.mid(eq + 1);
        const QString value = item.left(eq);
        // A value that does not read as a count (a stray byte on the line) is no sample.
        const bool reading = analogueReading(value).has_value();
        bool matched = false;
        if (reading && code == code1) {
            fStrippedDataCh1.append(value);
            matched = true;
        }
        // Not an else branch: when CH1 and CH2 name the same input, a reading goes into both
        // lists.
        if (reading && code == code2) {
            fStrippedDataCh2.append(value);
            matched = true;
        }
        if (!matched)
            wrong += QString::number(i) + u':' + item + u' ';
    }
    // One wrong item rejects the whole capture. The lists may already hold the good values by
    // then, so FHasValidData decides whether they count.
    if (!wrong.isEmpty()) {
        FErrorReport = BuildFailed +
                       QStringLiteral("The following wrong data points have been found: \r\n") +
                       wrong;
        return false;
    }
    FHasValidData = true;
    FErrorReport.clear();
    return true;
}

} // namespace tessary

/*
 * Runs the inverter's presence, type and program queries as a state machine over m_step and
 * m_since. The poll timer ends the settling time and gives up on late replies, while
 * ReplyArrived() accepts the reply that fits the current step and posts a message, through which
 * the main window calls the next Send method. Failures leave through finish(); success ends in
 * ReplyArrived() itself, and both resume the frequency queries.
 */
#include "tools/inverter/inverterid.h"

#include "platform/services/clock.h"

namespace tessary {

namespace {

// Replies carry the function code that was asked with an "R" in front: asking "J01" is answered by
// "RJ01".
const QByteArray Presence = QByteArrayLiteral("RJ01");
const QByteArray Type = QByteArrayLiteral("RH10");
const QByteArray Program = QByteArrayLiteral("RA05");

} // namespace

TInverterIdentification::TInverterIdentification(Link link, QObject* parent)
    : QObject(parent), m_link(std::move(link)) {
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &TInverterIdentification::poll);
}

void TInverterIdentification::Start() {
    // Stopped before the settling time begins, so that no new frequency query disturbs the quiet
    // period.
    if (m_link.stopFrequencyQueries)
        m_link.stopFrequencyQueries();
    m_step = Step::Settling;
    m_since = clock().monotonicMs();
    m_poll.start();
}

void TInverterIdentification::ask(Step step, QByteArrayView functionCode) {
    // Step and start time are set before the frame goes out, so a reply delivered from within
    // send() already finds the matching step.
    m_step = step;
    m_since = clock().monotonicMs();
    m_poll.start();
    if (m_link.send)
        m_link.send(inverter::readRequest(functionCode));
}

void TInverterIdentification::SendTypeQuery() {
    ask(Step::TypeAsked, "H10");
}

void TInverterIdentification::SendProgramQuery() {
    ask(Step::ProgramAsked, "A05");
}

void TInverterIdentification::poll() {
    const qint64 waited = clock().monotonicMs() - m_since;
    if (m_step == Step::Settling) {
        // The clock is read every 100 ms, so the presence query leaves on the first tick at or
        // after 1000 ms; ask() then starts a fresh wait for the reply.
        if (waited >= SettleMs)
            ask(Step::PresenceAsked, "J01");
        return;
    }
    if (m_step == Step::PresenceAsked || m_step == Step::TypeAsked ||
        m_step == Step::ProgramAsked) {
        if (waited >= ReplyTimeOutMs)
            finish(QStringLiteral("Inverter: no reply within %1 s; frequency readings resumed")
                       .arg(ReplyTimeOutMs / 1000));
        return;
    }
    // Reached in Idle or Checked, where nothing is being waited for.
    m_poll.stop();
}

void TInverterIdentification::finish(const QString& status) {
    m_poll.stop();
    // Idle is set before the signal, so listeners see the ended state and a late reply matches no
    // step.
    m_step = Step::Idle;
    if (m_link.resumeFrequencyQueries)
        m_link.resumeFrequencyQueries();
    Q_EMIT ended(status);
}

void TInverterIdentification::ReplyArrived(const QString& text) {
    const auto reply = inverter::parseReply(text.toLatin1());
    if (!reply)
        return;
    // Only reported here; the reply still goes through the step matching below, where its accepted
    // flag decides the outcome.
    if (!reply->checksumGood)
        Q_EMIT damagedReply(QString::fromLatin1(reply->command));
    // Only the reply to the question asked moves the identification on.
    if (reply->command == Presence && m_step == Step::PresenceAsked) {
        if (reply->accepted) {
            // The time-out rests while the posted message is on its way; ask() starts it again
            // with the next query.
            m_poll.stop();
            Q_EMIT postStep("WM_INVERTER_SEND_RH10");
        } else {
            finish(QStringLiteral("Inverter: the presence query was refused"));
        }
    } else if (reply->command == Type && m_step == Step::TypeAsked) {
        m_poll.stop();
        // A refusal is an answer too: it identifies the VXR kind and the chain continues. The kind
        // has to be known before the program reply, which is decoded by it.
        m_kind = reply->accepted ? inverter::Kind::VXSM : inverter::Kind::VXR;
        Q_EMIT kindFound(m_kind);
        Q_EMIT postStep("WM_INVERTER_SEND_RA05");
    } else if (reply->command == Program && m_step == Step::ProgramAsked) {
        const auto number =
            reply->accepted ? inverter::programNumber(m_kind, reply->data) : std::nullopt;
        // An empty number covers both a refused query and data that programNumber() could not
        // read; accepted tells them apart for the status text.
        if (!number) {
            finish(reply->accepted ? QStringLiteral("Inverter: the program reply was unreadable")
                                   : QStringLiteral("Inverter: the program query was refused"));
            return;
        }
        m_poll.stop();
        m_program = *number;
        m_step = Step::Checked;
        Q_EMIT programFound(m_program);
        // Success does not pass through finish(), which would emit ended() and return to Idle, so
        // the queries are resumed here.
        if (m_link.resumeFrequencyQueries)
            m_link.resumeFrequencyQueries();
        Q_EMIT postStep("WM_INVERTER_ACTIVATE_PROGRAMMER");
    }
}

QString TInverterIdentification::mismatchText(int program, int apparatus) {
    if (program == apparatus)
        return {};
    return QStringLiteral("The detected IOX7 inverter program does not match Capture equipment \r"
                          "connected to the IOX7. This could damage the equipment. Please, use  \r"
                          "the IOX7 Programmer Tool to upload the right program to the IOX7 then \r"
                          "restart the application. \r \rCapture Rig: ") +
           inverter::programName(apparatus) + QStringLiteral(" ") + QStringLiteral("\r") +
           QStringLiteral("IOX7 Program: ") + inverter::programName(program);
}

} // namespace tessary

#pragma once
// TInverterIdentification: finds out whether an inverter answers behind the IOX7, which of
// the two known kinds it is and which program it holds. Each step starts on the previous
// step's accepted reply; the steps are chained through the main window's messages, so every
// step runs after the current message was handled. While it runs the device's frequency
// queries stay off the link; they are resumed when it ends, however it ends: an inverter
// that never answers is given up after ReplyTimeOutMs.
//
// Thread rule: user-interface thread only.

#include "iox/inverterframes.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace tessary {

class TInverterIdentification : public QObject {
    Q_OBJECT
public:
    // Quiet time for the link before the first query, and the longest wait for a reply.
    static constexpr int SettleMs = 1000;
    static constexpr int ReplyTimeOutMs = 3000;
    // How often a pending wait looks at the clock.
    static constexpr int PollMs = 100;

    enum class Step { Idle, Settling, PresenceAsked, TypeAsked, ProgramAsked, Checked };

    // What it drives: the frames out, and the device's frequency queries.
    struct Link {
        std::function<void(const QByteArray& frame)> send;
        std::function<void()> stopFrequencyQueries;
        // Readers reset and queries restarted.
        std::function<void()> resumeFrequencyQueries;
    };

    explicit TInverterIdentification(Link link, QObject* parent = nullptr);

    // From the presence query again (the tool button, or once after connecting).
    void Start();
    // An inverter reply as the device passes it on (control characters kept).
    void ReplyArrived(const QString& text);
    // The main window's chained steps.
    void SendTypeQuery();
    void SendProgramQuery();

    Step step() const { return m_step; }
    inverter::Kind kind() const { return m_kind; }
    int program() const { return m_program; } // -1 until known

    // The warning text when the program does not suit the apparatus; empty when it does.
    static QString mismatchText(int program, int apparatus);

Q_SIGNALS:
    // The main window posts the named message; its handler calls the step.
    void postStep(const char* message);
    void kindFound(inverter::Kind kind);
    void programFound(int program);
    // A reply with a wrong checksum (counted as refused).
    void damagedReply(const QString& command);
    // The identification ended without a program: refused, damaged or no reply. The frequency
    // queries are running again.
    void ended(const QString& status);

private:
    void ask(Step step, QByteArrayView functionCode);
    void finish(const QString& status);
    void poll();

    Link m_link;
    QTimer m_poll;
    Step m_step = Step::Idle;
    qint64 m_since = 0; // clock time the current wait began
    inverter::Kind m_kind = inverter::Kind::Unknown;
    int m_program = -1;
};

} // namespace tessary

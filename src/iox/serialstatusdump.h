#pragma once
// TAvailablePorts: the COM ports the program may use, the two text queues every command
// written to an interface port and every reply parsed from one pass through, and the one
// background thread of the device layer, which hands those lines to their listeners on
// the user-interface thread, one line per direction per period.
//
// Thread rule: queues, listeners and the port table are touched on the user-interface
// thread only; the dispatcher thread only asks that thread to deliver and then sleeps.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

namespace tessary {

class TApdComPort;

class TThreadMsgDispatcher : public QThread {
    Q_OBJECT
public:
    explicit TThreadMsgDispatcher(QObject* parent = nullptr);
    ~TThreadMsgDispatcher() override;
    // Called on the user-interface thread. terminateAndWait runs the hand-over the thread
    // may be blocked in while it waits, so it never deadlocks.
    void suspend();
    void resume();
    void terminateAndWait();

    std::atomic<int> FSleepTimeMils{50};
    std::atomic<int> FSleepTimeMilsBase{50};
    QString FMsgOut, FMsgIn; // touched on the user-interface thread only

protected:
    void run() override;

private:
    void handOver();

    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_stop{false};
    bool m_handingOver = false; // user-interface thread only
    QMutex m_sleepMutex;        // guards the waits on m_wake against lost wake-ups
    QWaitCondition m_wake;
};

class TAvailablePorts {
public:
    using LogHandler = std::function<void(const QString& line)>;
    using TriggerHandler = std::function<void(TApdComPort& port, int handle)>;
    using AvailHandler = std::function<void(TApdComPort& port, int count)>;

    // Program start / end (the unit's initialisation and finalisation). start() builds
    // the port table and queues, switches logging on and starts the dispatcher; stop()
    // switches logging off, ends the thread, drops the listeners and empties the queues.
    static void start();
    static void stop();

    // Listeners get every line of their direction, in registration order. `owner` lets a
    // listener be registered once and dropped when it goes away.
    static void RegisterLogDataOutMeth(LogHandler handler, const QObject* owner);
    static void RegisterLogDataInMeth(LogHandler handler, const QObject* owner);
    static bool isRegistered(const QObject* owner);
    static void unregister(const QObject* owner);

    // "IA\r ms": the text written, a blank, the port's name.
    static void LogDataOut(const TApdComPort* CP, const QString& AMsg);
    // "ms152" + payload: the port's name, then the message.
    static void LogDataIn(const TApdComPort* CP, const QString& AMsg);

    static void SetDispatcherSpeed(int ASleepMils);
    // Applied when ADelta >= 1 - base and the period stays at least 1 ms.
    static void applyDeltaToDispatcherSpeed(int ADelta);
    static int getDispatcherSleepInterval(); // -1 without a dispatcher

    // Logging mode: the port's data triggers registered by `registerTriggers`, the
    // handlers installed (an empty handler is not installed), delivery resumed.
    static void SetDispatcherToLog(TApdComPort& CP, TriggerHandler triggerHandler,
                                   AvailHandler availHandler,
                                   const std::function<void()>& registerTriggers);
    // High-speed mode: delivery suspended (lines keep queueing), the trigger handler
    // removed, the triggers unregistered by `unregisterTriggers`, `availHandler` installed.
    static void SetDispatcherToHS(TApdComPort& CP, AvailHandler availHandler,
                                  const std::function<void()>& unregisterTriggers);

    // "List Of Available Com Ports", then "COM<n>=<n>" for every port that opens.
    static QStringList availablePortList();
    static int firstAvailablePort();  // 0 when none
    static int secondAvailablePort(); // 0 when none
    // A port for a slot that must avoid `otherSlotPort` (<= 0: nothing to avoid); 0 when none.
    static int automaticPort(int otherSlotPort);
    // Marks each of COM1..COM50 "1" or "0" in the port table; the name of its first entry
    // ("UCOM"), then the names of the available ports.
    static QStringList scanPortTable();

    // One dispatcher pass, run on the user-interface thread (the thread's hand-over; tests
    // call it directly).
    static void dispatchOnce();
    static int queuedOut();
    static int queuedIn();
};

} // namespace tessary

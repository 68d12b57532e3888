/*
 * Queues the log lines of the interface ports and passes them to registered listeners at a steady
 * pace, and finds out which COM ports can be opened. LogDataOut and LogDataIn append to two
 * queues; the dispatcher thread periodically has the user-interface thread run dispatchOnce, which
 * takes at most one line from each queue and delivers it. All of this shares one PortsState,
 * filled by start() and emptied by stop(). Lines logged outside that span are dropped. Because
 * listeners may stop the whole layer from inside a delivery, the code looks up shared objects
 * again after calling them.
 */
#include "iox/serialstatusdump.h"

#include "platform/serial/comport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace tessary {

namespace {

struct Listener {
    // Tells registrations apart in copies of the list, since std::function objects cannot be
    // compared with each other.
    quint64 id;
    TAvailablePorts::LogHandler handler;
    // Only compared, never dereferenced, as the object may be gone; a listener with a null owner
    // never counts as gone.
    const QObject* owner;
    QPointer<const QObject> alive; // null once an owner went away
    bool gone() const { return owner && !alive; }
};

// Touched on the user-interface thread only.
struct PortsState {
    QStringList portTable;
    QStringList outQueue, inQueue; // first in, first out
    // Off until start(), so earlier lines are not queued.
    bool logOut = false, logIn = false;
    QList<Listener> outListeners, inListeners;
    quint64 lastListenerId = 0;
    std::unique_ptr<TThreadMsgDispatcher> dispatcher;
};

// The state is built on first use, which makes it independent of the initialisation order of other
// static objects.
PortsState& ports() {
    static PortsState state;
    return state;
}

QStringList freshPortTable() {
    // The "UCOM" entry takes index 0, so that index n belongs to COMn.
    QStringList table{QStringLiteral("UCOM=0")};
    for (int n = 1; n <= PortTable::PortCount; ++n)
        table.append(QStringLiteral("COM%1=0").arg(n));
    return table;
}

void addListener(QList<Listener>& listeners, TAvailablePorts::LogHandler handler,
                 const QObject* owner) {
    // An empty handler is left out because calling an empty std::function throws.
    if (!handler)
        return;
    // Ids start at 1 and are not reset by stop(), so an entry in an older snapshot cannot match a
    // listener registered later.
    listeners.append(Listener{++ports().lastListenerId, std::move(handler), owner,
                              QPointer<const QObject>(owner)});
}

// Every listener in registration order; a listener may register or drop listeners (also
// itself) while it runs, so each is looked up again before it is called.
void deliver(QList<Listener>& listeners, const QString& line) {
    listeners.removeIf([](const Listener& listener) { return listener.gone(); });
    // Iterating over a copy lets a handler change the list and even remove itself while it runs. A
    // listener added during the delivery is not in the copy and gets its first line on a later
    // one.
    const QList<Listener> snapshot = listeners;
    for (const Listener& listener : snapshot) {
        const bool registered =
            std::any_of(listeners.cbegin(), listeners.cend(), [&listener](const Listener& l) {
                return l.id == listener.id && !l.gone();
            });
        if (registered)
            listener.handler(line);
    }
}

// The value of a "name=value" line of the available-port list; 0 when it is missing.
int portOfLine(const QStringList& list, qsizetype line) {
    // "COM3=3" gives 3, the part behind the equals sign.
    return line < list.size() ? list.at(line).section(u'=', 1).toInt() : 0;
}

} // namespace

TThreadMsgDispatcher::TThreadMsgDispatcher(QObject* parent) : QThread(parent) {}

// A QThread must not be destroyed while it still runs, so the thread is ended first.
TThreadMsgDispatcher::~TThreadMsgDispatcher() {
    terminateAndWait();
}

// Does not wake the thread: it notices the flag when its current wait ends, and a hand-over
// already posted is turned away in handOver().
void TThreadMsgDispatcher::suspend() {
    const QMutexLocker lock(&m_sleepMutex);
    m_suspended = true;
}

void TThreadMsgDispatcher::resume() {
    const QMutexLocker lock(&m_sleepMutex);
    m_suspended = false;
    // Ends the untimed wait of a suspended thread, which would otherwise sleep on with the flag
    // cleared.
    m_wake.wakeAll();
}

void TThreadMsgDispatcher::terminateAndWait() {
    {
        // The inner block releases the mutex before the wait below; the thread needs it to return
        // from its own wait and see m_stop.
        const QMutexLocker lock(&m_sleepMutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // When set, the caller is running inside the very hand-over the thread is blocked on, so
    // waiting here would never end.
    if (m_handingOver)
        return; // asked by a listener: the thread ends as soon as this hand-over returns
    // The thread may be blocked handing over to this thread: run that hand-over (it does
    // nothing once stopping) instead of waiting for a thread that waits for us.
    while (!wait(QDeadlineTimer(5)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TThreadMsgDispatcher::run() {
    QMutexLocker lock(&m_sleepMutex);
    while (!m_stop) {
        if (m_suspended) {
            m_wake.wait(&m_sleepMutex);
            continue;
        }
        // Released during the hand-over because a listener may call suspend(), resume() or stop(),
        // which take this mutex on the other thread.
        lock.unlock();
        QMetaObject::invokeMethod(
            this, [this] { handOver(); }, Qt::BlockingQueuedConnection);
        lock.relock();
        // Read anew on each pass, so a speed change counts from the next period; the lower bound
        // of 1 ms covers a speed set to zero or below.
        const QDeadlineTimer period(std::max(1, FSleepTimeMils.load()));
        // The fixed deadline makes an early wake-up, for instance by resume(), go back to waiting
        // for the remainder only. A suspension leaves this loop for the untimed wait above.
        while (!m_stop && !m_suspended && !period.hasExpired())
            m_wake.wait(&m_sleepMutex, period);
    }
}

// Runs on the user-interface thread, which this object lives on.
void TThreadMsgDispatcher::handOver() {
    // The flags may have changed between the posting of this call and its execution.
    if (m_stop || m_suspended)
        return;
    m_handingOver = true;
    TAvailablePorts::dispatchOnce();
    m_handingOver = false;
}

void TAvailablePorts::start() {
    stop(); // a second start begins afresh
    PortsState& state = ports();
    state.portTable = freshPortTable();
    // Queues accept lines from here on; the dispatcher must exist before SetDispatcherSpeed has an
    // effect.
    state.logOut = state.logIn = true;
    state.dispatcher = std::make_unique<TThreadMsgDispatcher>();
    state.dispatcher->start();
    // The thread must end before the application object does.
    if (QCoreApplication::instance())
        qAddPostRoutine(&TAvailablePorts::stop);
}

void TAvailablePorts::stop() {
    PortsState& state = ports();
    state.logOut = state.logIn = false;
    // Ownership leaves the shared state first, so dispatchOnce finds no dispatcher if a listener
    // is stopping it in mid-delivery.
    if (TThreadMsgDispatcher* dispatcher = state.dispatcher.release()) {
        // Stopped by a listener during a hand-over, the thread can only end afterwards.
        QObject::connect(dispatcher, &QThread::finished, dispatcher, &QObject::deleteLater);
        dispatcher->terminateAndWait();
        // Normally the thread has ended and is deleted here. After a stop from within a hand-over
        // it is still running, and the finished connection deletes it later.
        if (dispatcher->isFinished())
            delete dispatcher;
        // Keeps repeated starts from piling up post routines.
        qRemovePostRoutine(&TAvailablePorts::stop);
    }
    // Clearing the lists also ends a delivery in progress: the remaining snapshot entries are no
    // longer found and are skipped.
    state.outListeners.clear();
    state.inListeners.clear();
    state.outQueue.clear();
    state.inQueue.clear();
    state.portTable.clear();
}

void TAvailablePorts::RegisterLogDataOutMeth(LogHandler handler, const QObject* owner) {
    addListener(ports().outListeners, std::move(handler), owner);
}

void TAvailablePorts::RegisterLogDataInMeth(LogHandler handler, const QObject* owner) {
    addListener(ports().inListeners, std::move(handler), owner);
}

bool TAvailablePorts::isRegistered(const QObject* owner) {
    if (!owner)
        return false;
    // Testing gone() as well keeps a new object at the address of a destroyed owner from passing
    // as registered.
    const auto ownedHere = [owner](const Listener& l) { return l.owner == owner && !l.gone(); };
    const PortsState& state = ports();
    return std::any_of(state.outListeners.cbegin(), state.outListeners.cend(), ownedHere) ||
           std::any_of(state.inListeners.cbegin(), state.inListeners.cend(), ownedHere);
}

void TAvailablePorts::unregister(const QObject* owner) {
    const auto ownedHere = [owner](const Listener& l) { return l.owner == owner; };
    ports().outListeners.removeIf(ownedHere);
    ports().inListeners.removeIf(ownedHere);
}

void TAvailablePorts::LogDataOut(const TApdComPort* CP, const QString& AMsg) {
    if (CP && ports().logOut)
        ports().outQueue.append(AMsg + u' ' + CP->Name);
}

void TAvailablePorts::LogDataIn(const TApdComPort* CP, const QString& AMsg) {
    if (CP && ports().logIn)
        ports().inQueue.append(CP->Name + AMsg);
}

void TAvailablePorts::SetDispatcherSpeed(int ASleepMils) {
    if (TThreadMsgDispatcher* dispatcher = ports().dispatcher.get()) {
        // Base and current period are set together, which discards earlier deltas. Without a
        // dispatcher the value is lost, and the next start() begins with 50 ms.
        dispatcher->FSleepTimeMilsBase = ASleepMils;
        dispatcher->FSleepTimeMils = ASleepMils;
    }
}

void TAvailablePorts::applyDeltaToDispatcherSpeed(int ADelta) {
    TThreadMsgDispatcher* dispatcher = ports().dispatcher.get();
    if (!dispatcher)
        return;
    // The second test keeps a repeated delta from driving the period to zero or below.
    const int period = dispatcher->FSleepTimeMils + ADelta;
    // With base and period at 50, a delta of -30 gives 20; a second -30 would give -10 and is
    // ignored, leaving 20.
    if (ADelta >= 1 - dispatcher->FSleepTimeMilsBase && period >= 1)
        dispatcher->FSleepTimeMils = period;
}

int TAvailablePorts::getDispatcherSleepInterval() {
    const TThreadMsgDispatcher* dispatcher = ports().dispatcher.get();
    return dispatcher ? dispatcher->FSleepTimeMils.load() : -1;
}

// Delivery resumes last, once triggers and handlers are in place. An empty handler leaves the one
// already installed.
void TAvailablePorts::SetDispatcherToLog(TApdComPort& CP, TriggerHandler triggerHandler,
                                         AvailHandler availHandler,
                                         const std::function<void()>& registerTriggers) {
    if (registerTriggers)
        registerTriggers();
    if (triggerHandler)
        CP.setTriggerHandler(std::move(triggerHandler));
    if (availHandler)
        CP.setAvailHandler(std::move(availHandler));
    if (TThreadMsgDispatcher* dispatcher = ports().dispatcher.get())
        dispatcher->resume();
}

// Mirrors SetDispatcherToLog: delivery stops first, then the trigger handler and the triggers go,
// and the new data handler comes last.
void TAvailablePorts::SetDispatcherToHS(TApdComPort& CP, AvailHandler availHandler,
                                        const std::function<void()>& unregisterTriggers) {
    if (TThreadMsgDispatcher* dispatcher = ports().dispatcher.get())
        dispatcher->suspend();
    CP.setTriggerHandler({});
    if (unregisterTriggers)
        unregisterTriggers();
    if (availHandler)
        CP.setAvailHandler(std::move(availHandler));
}

QStringList TAvailablePorts::availablePortList() {
    QStringList list{QStringLiteral("List Of Available Com Ports")};
    const QMap<int, QString> paths = PortTable::devicePaths();
    for (int n = 1; n <= PortTable::PortCount; ++n) {
        if (PortTable::canOpenDevice(paths.value(n)))
            list.append(QStringLiteral("COM%1=%1").arg(n));
        // Keeps the interface responsive during the scan, but also lets other events, including
        // hand-overs to listeners, run in the middle of it.
        QCoreApplication::processEvents();
    }
    return list;
}

int TAvailablePorts::firstAvailablePort() {
    return portOfLine(availablePortList(), 1);
}

int TAvailablePorts::secondAvailablePort() {
    return portOfLine(availablePortList(), 2);
}

int TAvailablePorts::automaticPort(int otherSlotPort) {
    // One scan serves both lookups, so they see the same list. With COM3 and COM5 available,
    // avoiding 3 gives 5 and avoiding 4 gives 3; with COM3 alone, avoiding 3 gives 0.
    const QStringList list = availablePortList();
    const int first = portOfLine(list, 1);
    return otherSlotPort <= 0 || first != otherSlotPort ? first : portOfLine(list, 2);
}

QStringList TAvailablePorts::scanPortTable() {
    QStringList table{QStringLiteral("UCOM=0")};
    QStringList available{QStringLiteral("UCOM")};
    const QMap<int, QString> paths = PortTable::devicePaths();
    for (int n = 1; n <= PortTable::PortCount; ++n) {
        const bool usable = PortTable::canOpenDevice(paths.value(n));
        table.append(QStringLiteral("COM%1=%2").arg(n).arg(usable ? 1 : 0));
        if (usable)
            available.append(QStringLiteral("COM%1").arg(n));
    }
    // The shared table is replaced in one go after the loop, and keeps index n for COMn.
    ports().portTable = table;
    return available;
}

void TAvailablePorts::dispatchOnce() {
    PortsState& state = ports();
    // Both lines are taken before any listener runs, so whatever a listener logs waits for a later
    // pass. An empty string stands for no line.
    const QString out = state.outQueue.isEmpty() ? QString() : state.outQueue.takeFirst();
    const QString in = state.inQueue.isEmpty() ? QString() : state.inQueue.takeFirst();
    if (TThreadMsgDispatcher* dispatcher = state.dispatcher.get()) {
        dispatcher->FMsgOut = out;
        dispatcher->FMsgIn = in;
    }
    // A listener may stop everything: the dispatcher is looked up again after each side.
    if (!out.isEmpty())
        deliver(state.outListeners, out);
    if (TThreadMsgDispatcher* dispatcher = state.dispatcher.get())
        dispatcher->FMsgOut.clear();
    if (!in.isEmpty())
        deliver(state.inListeners, in);
    if (TThreadMsgDispatcher* dispatcher = state.dispatcher.get())
        dispatcher->FMsgIn.clear();
}

// Counts waiting lines only; one being delivered has already left the queue.
int TAvailablePorts::queuedOut() {
    return static_cast<int>(ports().outQueue.size());
}

int TAvailablePorts::queuedIn() {
    return static_cast<int>(ports().inQueue.size());
}

} // namespace tessary

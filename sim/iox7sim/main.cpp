// iox7sim: an IOX7 (or IOX5) interface device on pseudo-terminals, one per card, over the
// simulated rig. Prints "ready" once the links exist and runs until SIGTERM or SIGINT.
// SIGUSR1 unplugs the device (ports closed, links removed), SIGUSR2 plugs it back.

#include "sim/iox7sim/iox7card.h"
#include "sim/iox7sim/ptyport.h"
#include "sim/iox7sim/replyschedule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tessary::sim;

constexpr qint64 TickMs = 50;      // the rig moves on this often
constexpr qint64 MaxStepMs = 1000; // a stalled process does not compute minutes of physics

struct Options {
    QByteArray master;
    QByteArray slave;
    Iox7Model model = Iox7Model::IOX7;
    int apparatus = 0;
    QString rig = QStringLiteral("heatex");
    std::optional<InverterType> inverter; // none given: the rig's own
    int inverterProgram = -1;             // -1: the apparatus number
    bool inverterSilent = false;
    bool inverterDamaged = false;
    LineFaults faults;
    qint64 vanishAfterMs = -1;
    qint64 vanishForMs = 1000;
    quint64 seed = 1;
};

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void complain(const QString& text) {
    std::fprintf(stderr, "iox7sim: %s\n", qPrintable(text));
}

// Reads one whole-number option within [min, max]; the error names the option and value.
bool intOption(const QCommandLineParser& p, const QString& name, qint64 min, qint64 max,
               qint64& into, QString& error) {
    if (!p.isSet(name))
        return true;
    bool ok = false;
    const qint64 v = p.value(name).toLongLong(&ok);
    if (!ok || v < min || v > max) {
        error = QStringLiteral("--%1 %2: expected a whole number from %3 to %4")
                    .arg(name, p.value(name))
                    .arg(min)
                    .arg(max);
        return false;
    }
    into = v;
    return true;
}

std::optional<Options> parseOptions(const QStringList& args, int& exitCode) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "IOX7/IOX5 interface device on pseudo-terminals, over the simulated rig.\n"
        "Prints \"ready\" when the links exist; SIGUSR1 unplugs the device, SIGUSR2 plugs\n"
        "it back (\"unplugged\"/\"plugged\" on stdout); SIGTERM or SIGINT ends it and\n"
        "removes the links."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("master"), QStringLiteral("Link to the master card's port (required)."),
         QStringLiteral("path")},
        {QStringLiteral("slave"), QStringLiteral("Link to a slave card's port."),
         QStringLiteral("path")},
        {QStringLiteral("model"), QStringLiteral("IOX7 (default) or IOX5."),
         QStringLiteral("model")},
        {QStringLiteral("apparatus"),
         QStringLiteral("Apparatus identity 0..15 on the IOX7 master's inputs 2..5."),
         QStringLiteral("n")},
        {QStringLiteral("rig"), QStringLiteral("heatex (default), flowbench or pumptest."),
         QStringLiteral("name")},
        {QStringLiteral("inverter"),
         QStringLiteral("Motor inverter behind the IOX7: none, VXSM or VXR (default: the "
                        "rig's own; the pump test set has a VXSM)."),
         QStringLiteral("type")},
        {QStringLiteral("inverter-program"),
         QStringLiteral("Program number the inverter holds (default: the apparatus)."),
         QStringLiteral("n")},
        {QStringLiteral("inverter-silent"),
         QStringLiteral("The inverter is fitted but never answers.")},
        {QStringLiteral("inverter-bad-checksum"),
         QStringLiteral("Every inverter reply carries a wrong checksum.")},
        {QStringLiteral("garbage"),
         QStringLiteral("Chance 0..1 of a few random bytes before each reply."),
         QStringLiteral("rate")},
        {QStringLiteral("split"),
         QStringLiteral("Write each batch of replies in pieces, a few ms apart.")},
        {QStringLiteral("merge"),
         QStringLiteral("Hold replies for 40 ms and write them together.")},
        {QStringLiteral("delay"), QStringLiteral("Answer every command this much later."),
         QStringLiteral("ms")},
        {QStringLiteral("vanish-after"),
         QStringLiteral("Unplug the device once, this long after the start."),
         QStringLiteral("ms")},
        {QStringLiteral("vanish-for"),
         QStringLiteral("Plug it back after this long (default 1000)."), QStringLiteral("ms")},
        {QStringLiteral("seed"), QStringLiteral("Seed for sensor noise and faults (default 1)."),
         QStringLiteral("n")},
    });
    exitCode = 2;
    if (!p.parse(args)) {
        complain(p.errorText());
        return std::nullopt;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText()), stdout);
        exitCode = 0;
        return std::nullopt;
    }
    if (!p.positionalArguments().isEmpty()) {
        complain(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
        return std::nullopt;
    }
    Options o;
    o.master = p.value(QStringLiteral("master")).toLocal8Bit();
    o.slave = p.value(QStringLiteral("slave")).toLocal8Bit();
    if (o.master.isEmpty()) {
        complain(QStringLiteral("--master path is required (see --help)"));
        return std::nullopt;
    }
    QString error;
    const QString model = p.value(QStringLiteral("model")).toUpper();
    if (p.isSet(QStringLiteral("model")) && model != u"IOX7" && model != u"IOX5")
        error = QStringLiteral("--model %1: expected IOX7 or IOX5").arg(model);
    o.model = model == u"IOX5" ? Iox7Model::IOX5 : Iox7Model::IOX7;
    if (p.isSet(QStringLiteral("rig")))
        o.rig = p.value(QStringLiteral("rig"));
    if (o.rig != u"heatex" && o.rig != u"flowbench" && o.rig != u"pumptest")
        error = QStringLiteral("--rig %1: expected heatex, flowbench or pumptest").arg(o.rig);
    o.inverterSilent = p.isSet(QStringLiteral("inverter-silent"));
    o.inverterDamaged = p.isSet(QStringLiteral("inverter-bad-checksum"));
    const QString inverter = p.value(QStringLiteral("inverter")).toUpper();
    if (inverter == u"VXSM")
        o.inverter = InverterType::VXSM;
    else if (inverter == u"VXR")
        o.inverter = InverterType::VXR;
    else if (inverter == u"NONE")
        o.inverter = InverterType::None;
    else if (p.isSet(QStringLiteral("inverter")))
        error = QStringLiteral("--inverter %1: expected none, VXSM or VXR").arg(inverter);
    if (p.isSet(QStringLiteral("garbage"))) {
        bool ok = false;
        o.faults.garbageRate = p.value(QStringLiteral("garbage")).toDouble(&ok);
        if (!ok || !(o.faults.garbageRate >= 0.0 && o.faults.garbageRate <= 1.0))
            error = QStringLiteral("--garbage %1: expected a rate from 0 to 1")
                        .arg(p.value(QStringLiteral("garbage")));
    }
    o.faults.split = p.isSet(QStringLiteral("split"));
    o.faults.merge = p.isSet(QStringLiteral("merge"));
    constexpr qint64 Day = 86'400'000;
    qint64 apparatus = 0;
    qint64 program = -1;
    qint64 seed = 1;
    if (!error.isEmpty() || !intOption(p, QStringLiteral("apparatus"), 0, 15, apparatus, error) ||
        !intOption(p, QStringLiteral("inverter-program"), 0, 9999, program, error) ||
        !intOption(p, QStringLiteral("delay"), 0, Day, o.faults.delayMs, error) ||
        !intOption(p, QStringLiteral("vanish-after"), 0, Day, o.vanishAfterMs, error) ||
        !intOption(p, QStringLiteral("vanish-for"), 0, Day, o.vanishForMs, error) ||
        !intOption(p, QStringLiteral("seed"), 0, std::numeric_limits<qint64>::max(), seed, error)) {
        complain(error);
        return std::nullopt;
    }
    o.apparatus = int(apparatus);
    o.inverterProgram = int(program);
    o.seed = quint64(seed);
    return o;
}

// One card on its port.
struct Line {
    Line(RigModel& rig, const Iox7CardConfig& config, QByteArray path, const LineFaults& faults,
         quint64 seed)
        : card(rig, config), schedule(faults, seed), port(std::move(path)) {}
    Iox7Card card;
    ReplySchedule schedule;
    PtyPort port;
    bool listening = false; // a program holds the other side, as far as we know
};

class Device {
public:
    explicit Device(const Options& o) : m_setup(rigSetupFor(o.rig)), m_rig(m_setup, o.seed) {
        if (o.inverter)
            m_rig.inverter().type = *o.inverter;
        m_rig.inverter().program = o.inverterProgram >= 0 ? o.inverterProgram : o.apparatus;
        m_rig.inverter().silent = o.inverterSilent;
        m_rig.inverter().damagedChecksum = o.inverterDamaged;
        Iox7CardConfig config;
        config.model = o.model;
        config.apparatus = o.apparatus;
        config.watchdogLine = watchdogLineOf(m_setup.wiring);
        m_lines.push_back(std::make_unique<Line>(m_rig, config, o.master, o.faults, o.seed));
        if (!o.slave.isEmpty()) {
            config.cardNumber = 1;
            config.watchdogLine = -1;
            m_lines.push_back(std::make_unique<Line>(m_rig, config, o.slave, o.faults, o.seed + 1));
        }
    }

    bool plug() {
        for (const auto& line : m_lines) {
            if (const QString error = line->port.plug(); !error.isEmpty()) {
                complain(error);
                unplug();
                return false;
            }
            line->listening = true;
        }
        return true;
    }

    void unplug() {
        for (const auto& line : m_lines) {
            line->port.unplug();
            line->card.powerDown();
            line->schedule.clear();
        }
    }

    bool plugged() const { return m_lines.front()->port.plugged(); }

    // What the program sent that no card understood: worth a look when a link misbehaves.
    void reportIgnored() const {
        for (const auto& line : m_lines) {
            if (const int n = line->card.ignoredCommands(); n > 0)
                complain(QStringLiteral("%1 ignored %2 unknown or malformed commands")
                             .arg(QString::fromLocal8Bit(line->port.linkPath()))
                             .arg(n));
        }
    }

    void tick(qint64 now) {
        m_rig.step(double(std::min(now - m_lastStepMs, MaxStepMs)) / 1000.0);
        m_lastStepMs = now;
        for (const auto& line : m_lines) {
            line->listening = line->port.plugged();
            line->schedule.push(line->card.poll(), now);
        }
    }

    // Adds the ports worth waiting on; returns how long poll may sleep.
    qint64 prepare(std::vector<pollfd>& fds, qint64 now, qint64 nextTickMs) {
        qint64 wait = nextTickMs - now;
        for (const auto& line : m_lines) {
            if (!line->listening)
                continue;
            const qint64 due = line->schedule.nextDueMs();
            if (due >= 0)
                wait = std::min(wait, due - now);
            const short events = short(POLLIN | (line->port.hasOutput() ? POLLOUT : 0));
            fds.push_back({line->port.fd(), events, 0});
        }
        return std::max<qint64>(wait, 0);
    }

    void serve(const std::vector<pollfd>& fds, qint64 now) {
        for (const auto& line : m_lines) {
            if (!line->listening)
                continue;
            const auto fd = std::find_if(fds.begin(), fds.end(),
                                         [&](const pollfd& f) { return f.fd == line->port.fd(); });
            if (fd != fds.end() && (fd->revents & (POLLIN | POLLHUP | POLLERR))) {
                QByteArray received;
                const bool connected = line->port.read(received);
                line->schedule.push(line->card.receive(received), now);
                if (!connected) { // listen again on the next tick
                    line->listening = false;
                    line->schedule.clear();
                    continue;
                }
            }
            line->port.queue(line->schedule.takeDue(now));
            line->port.flush();
        }
    }

private:
    RigSetup m_setup;
    RigModel m_rig;
    std::vector<std::unique_ptr<Line>> m_lines;
    qint64 m_lastStepMs = nowMs();
};

int run(const Options& o) {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        sigaddset(&signals, s);
    if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
        return 1;
    const int signalFd = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        complain(QStringLiteral("cannot receive signals"));
        return 1;
    }
    Device device(o);
    if (!device.plug())
        return 1;
    say("ready");

    const qint64 start = nowMs();
    qint64 nextTick = start + TickMs;
    enum class Vanish { Waiting, Gone, Done } vanish = Vanish::Waiting;
    for (;;) {
        qint64 now = nowMs();
        std::vector<pollfd> fds{{signalFd, POLLIN, 0}};
        const qint64 wait = device.prepare(fds, now, nextTick);
        if (::poll(fds.data(), fds.size(), int(wait)) < 0 && errno != EINTR)
            break;
        now = nowMs();
        if (fds.front().revents & POLLIN) {
            signalfd_siginfo info{};
            while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
                const auto sig = int(info.ssi_signo);
                if (sig == SIGTERM || sig == SIGINT) {
                    device.reportIgnored();
                    device.unplug();
                    return 0;
                }
                if (sig == SIGUSR1 && device.plugged()) {
                    device.unplug();
                    say("unplugged");
                } else if (sig == SIGUSR2 && !device.plugged() && device.plug()) {
                    say("plugged");
                }
            }
        }
        device.serve(fds, now);
        if (now >= nextTick) {
            device.tick(now);
            nextTick = std::max(nextTick + TickMs, now + 1);
        }
        const qint64 since = now - start;
        if (vanish == Vanish::Waiting && o.vanishAfterMs >= 0 && since >= o.vanishAfterMs) {
            vanish = Vanish::Gone;
            if (device.plugged()) {
                device.unplug();
                say("unplugged");
            }
        } else if (vanish == Vanish::Gone && since >= o.vanishAfterMs + o.vanishForMs) {
            vanish = Vanish::Done;
            if (!device.plugged() && device.plug())
                say("plugged");
        }
    }
    device.unplug();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QCoreApplication app(argc, argv); // gives the usage line its program name
    int exitCode = 0;
    const auto options = parseOptions(args, exitCode);
    return options ? run(*options) : exitCode;
}

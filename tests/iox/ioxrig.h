#pragma once
// TKwIOX over simulated cards, with every request the driver sends, every status text it
// shows and every pause it takes recorded. Time is the manual clock: a pause moves it on,
// and the rig model follows it.

#include "iox/iox.h"
#include "iox/ioxtexts.h"
#include "manual_clock.h"
#include "rig/rigcfg.h"
#include "scripted_messages.h"
#include "sim/cards/simulatedcards.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace tessary::test {

namespace card = tessary::card;
using sim::CardBuild;
using sim::CardRole;
using sim::CardSlot;

struct Request {
    QString card; // device name
    quint32 code = 0;
    quint16 location = 0; // memory location or port
    quint16 value = 0;    // of writes
    bool ok = false;
};

// Passes requests to the simulated cards and records them.
class RecordingDriver final : public CardDriver {
public:
    explicit RecordingDriver(sim::SimulatedCards& cards) : m_cards(cards) {}

    Handle open(QStringView name) override {
        const Handle h = m_cards.open(name);
        if (h >= 1)
            m_names[h] = name.toString();
        return h;
    }
    bool ioctl(Handle handle, quint32 code, std::span<const quint8> in,
               std::span<quint8> out) override {
        const bool ok = m_cards.ioctl(handle, code, in, out);
        Request r{m_names[handle], code, quint16(in[0] | (in[1] << 8)), 0, ok};
        if (in.size() >= 4)
            r.value = quint16(in[2] | (in[3] << 8));
        requests.push_back(r);
        return ok;
    }
    void close(Handle handle) override { m_cards.close(handle); }

    std::vector<Request> requests;

private:
    sim::SimulatedCards& m_cards;
    std::map<Handle, QString> m_names;
};

// An input held at a fixed voltage.
inline sim::AnalogueInputWire steady(int channel, double volts) {
    return {channel, sim::Sensor::Ambient, {{-1e6, volts}, {1e6, volts}}};
}

// The sample rig's wiring without noise, so readings are exact.
inline sim::RigWiring quietWiring(sim::RigWiring w = sim::heatexWiring()) {
    w.noiseVolts = 0.0;
    return w;
}

struct IoxRig {
    explicit IoxRig(std::vector<CardSlot> slots = sim::SimulatedCards::fastPair(),
                    bool expansion = true, sim::RigWiring wiring = quietWiring())
        : rig(std::make_shared<sim::RigModel>(std::move(wiring))), cards(rig, std::move(slots)) {
        cards.setClock(&tessary::clock());
        config.Using_IOX = true;
        config.Using_EXP = expansion;
        config.UsingSingleEndedChannels = true;
        auto recording = std::make_unique<RecordingDriver>(cards);
        log = recording.get();
        iox = std::make_unique<TKwIOX>(config, std::move(recording));
        iox->setPause([this](int ms) {
            pauses.push_back(ms);
            clock->advance(ms);
        });
        QObject::connect(iox.get(), &TKwIOX::statusPanelText,
                         [this](int panel, const QString& text) {
                             texts.push_back({panel, text});
                         });
    }

    // The last text shown in a panel.
    QString panel(int p) const {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            if (it->first == p)
                return it->second;
        }
        return QStringLiteral("<none>");
    }
    void clearLogs() {
        log->requests.clear();
        texts.clear();
        pauses.clear();
    }
    // Writes (SetRAM or SetPort) that reached a card, in order.
    std::vector<Request> writes(quint32 code, const QString& cardName = {}) const {
        std::vector<Request> out;
        for (const Request& r : log->requests) {
            if (r.code == code && (cardName.isEmpty() || r.card == cardName))
                out.push_back(r);
        }
        return out;
    }
    // The rig's output lines first..first + 7 as a byte (0: main card, 8: expansion card).
    int lines(int first) const {
        int byte = 0;
        for (int n = 0; n < 8; ++n)
            byte |= rig->digitalOutput(first + n) ? 1 << n : 0;
        return byte;
    }

    ScopedClock clock;
    ScopedMessages messages;
    TRigConfig config;
    std::shared_ptr<sim::RigModel> rig;
    sim::SimulatedCards cards;
    RecordingDriver* log = nullptr;
    std::unique_ptr<TKwIOX> iox;
    std::vector<std::pair<int, QString>> texts;
    std::vector<int> pauses;
};

inline const QString MainFast = card::fFileName1.toString();
inline const QString ExpnFast = card::fFileName2.toString();

} // namespace tessary::test

#pragma once
// The card-driver backend without hardware: up to four simulated legacy cards, each at a
// device name, over one rig model, with faults that tests and demonstrations switch on:
// no device, requests that fail by kind, control code or location, failure after N
// requests, a card that vanishes and comes back.

#include "platform/carddriver/carddriver.h"
#include "platform/services/clock.h"
#include "sim/cards/legacycard.h"
#include "sim/physics/clockedrig.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessary::sim {

struct CardSlot {
    QString name; // device name the card answers to
    CardBuild build = CardBuild::Fast;
    CardRole role = CardRole::Main;
    bool present = true;
};

// Which requests fail. Empty fields match everything.
struct FaultRule {
    std::optional<quint32> code;     // control code
    std::optional<quint16> location; // memory location or port of the request
    std::optional<int> card;         // index into the slots
    int after = 0;                   // matching requests that still succeed first
    int times = -1;                  // how many fail after that; -1: every later one
};

class SimulatedCards final : public CardDriver {
public:
    // A fast main card at the first fast name and a fast expansion card at the second.
    static std::vector<CardSlot> fastPair();
    // The same with slow cards at the slow names.
    static std::vector<CardSlot> slowPair();

    explicit SimulatedCards(std::shared_ptr<RigModel> rig,
                            std::vector<CardSlot> slots = fastPair());

    // With a clock, every request first moves the rig on to the clock's time.
    void setClock(const Clock* clock);

    Handle open(QStringView name) override;
    bool ioctl(Handle handle, quint32 code, std::span<const quint8> in,
               std::span<quint8> out) override;
    void close(Handle handle) override;

    void addFault(const FaultRule& rule) { m_faults.push_back(rule); }
    void clearFaults() { m_faults.clear(); }
    // The card vanishes: its name no longer opens and its open handles fail for good.
    void unplug(int card);
    // It comes back: the name opens again (old handles stay dead, as after a USB re-plug).
    void plugIn(int card);

    LegacyCard& card(int index) { return *m_cards[std::size_t(index)]; }
    int requestCount() const { return m_requests; }
    int openHandleCount() const { return int(m_handles.size()); }

private:
    struct OpenCard {
        int card = 0;
        int plugCount = 0; // the card's plug count when opened
    };
    bool faultHits(int card, quint32 code, std::optional<quint16> location);

    std::shared_ptr<RigModel> m_rig;
    std::vector<CardSlot> m_slots;
    std::vector<std::unique_ptr<LegacyCard>> m_cards;
    std::vector<int> m_plugCounts;
    std::unique_ptr<ClockedRig> m_clocked;
    std::map<Handle, OpenCard> m_handles;
    Handle m_nextHandle = 0x100;
    std::vector<FaultRule> m_faults;
    int m_requests = 0;
};

// The simulated cards of a run: the fast pair over `rig` (null: the sample rig of that folder
// name), moving on with the process clock.
std::unique_ptr<SimulatedCards> simulatedRigCards(QStringView rigName,
                                                  std::shared_ptr<RigModel> rig = nullptr);

} // namespace tessary::sim

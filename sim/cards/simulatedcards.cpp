#include "sim/cards/simulatedcards.h"

namespace tessary::sim {

namespace c = tessary::card;

std::vector<CardSlot> SimulatedCards::fastPair() {
    return {{c::fFileName1.toString(), CardBuild::Fast, CardRole::Main, true},
            {c::fFileName2.toString(), CardBuild::Fast, CardRole::Expansion, true}};
}

std::vector<CardSlot> SimulatedCards::slowPair() {
    return {{c::sFileName1.toString(), CardBuild::Slow, CardRole::Main, true},
            {c::sFileName2.toString(), CardBuild::Slow, CardRole::Expansion, true}};
}

SimulatedCards::SimulatedCards(std::shared_ptr<RigModel> rig, std::vector<CardSlot> slots)
    : m_rig(std::move(rig)), m_slots(std::move(slots)), m_plugCounts(m_slots.size(), 0) {
    for (const CardSlot& s : m_slots)
        m_cards.push_back(std::make_unique<LegacyCard>(*m_rig, s.build, s.role));
}

void SimulatedCards::setClock(const Clock* clock) {
    m_clocked = clock ? std::make_unique<ClockedRig>(*m_rig, *clock) : nullptr;
}

CardDriver::Handle SimulatedCards::open(QStringView name) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // Windows device names ignore letter case.
        if (m_slots[i].present && name.compare(m_slots[i].name, Qt::CaseInsensitive) == 0) {
            // Handles grow by 4 like the system's, so two opens never share one.
            const Handle h = m_nextHandle;
            m_nextHandle += 4;
            m_handles[h] = {int(i), m_plugCounts[i]};
            return h;
        }
    }
    return InvalidHandle;
}

void SimulatedCards::close(Handle handle) {
    m_handles.erase(handle);
}

void SimulatedCards::unplug(int card) {
    const auto i = std::size_t(card);
    if (m_slots[i].present)
        m_cards[i]->powerDown();
    m_slots[i].present = false;
}

void SimulatedCards::plugIn(int card) {
    const auto i = std::size_t(card);
    if (!m_slots[i].present) {
        m_slots[i].present = true;
        ++m_plugCounts[i];
    }
}

bool SimulatedCards::faultHits(int card, quint32 code, std::optional<quint16> location) {
    bool hit = false;
    for (FaultRule& r : m_faults) {
        if ((r.code && *r.code != code) || (r.card && *r.card != card) ||
            (r.location && r.location != location))
            continue;
        if (r.after > 0) {
            --r.after;
        } else if (r.times != 0) {
            if (r.times > 0)
                --r.times;
            hit = true;
        }
    }
    return hit;
}

bool SimulatedCards::ioctl(Handle handle, quint32 code, std::span<const quint8> in,
                           std::span<quint8> out) {
    ++m_requests;
    if (m_clocked)
        m_clocked->advance();
    const auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return false;
    const auto i = std::size_t(it->second.card);
    if (!m_slots[i].present || m_plugCounts[i] != it->second.plugCount)
        return false;
    std::optional<quint16> location;
    if (in.size() >= 2)
        location = quint16(in[0] | (in[1] << 8));
    if (faultHits(int(i), code, location))
        return false;
    return m_cards[i]->request(code, in, out);
}

std::unique_ptr<SimulatedCards> simulatedRigCards(QStringView rigName,
                                                  std::shared_ptr<RigModel> rig) {
    if (!rig)
        rig = std::make_shared<RigModel>(rigSetupFor(rigName));
    auto cards = std::make_unique<SimulatedCards>(std::move(rig));
    cards->setClock(&clock());
    return cards;
}

} // namespace tessary::sim

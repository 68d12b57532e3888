#pragma once
// The factory: which class a data-source kind makes, and whether the source joins the
// update list. Each group of source classes registers its kinds through one function, so
// the groups can be built and tested apart.

#include "rig/datasourcedef.h"

#include <array>
#include <memory>

namespace tessary {

class TKwDataList;
class TKwSource;

class TSourceFactory {
public:
    using Maker = std::unique_ptr<TKwSource> (*)(TKwDataList& owner);

    // `listed` false: the source builds its frame and lives with the list, but gets no
    // update or display pass and cannot be found by the lookups.
    void Register(data_Source_types kind, Maker make, bool listed = true);
    // A new source of the kind, or null when no class is registered for it.
    std::unique_ptr<TKwSource> Make(data_Source_types kind, TKwDataList& owner) const;
    bool Has(data_Source_types kind) const;
    bool Listed(data_Source_types kind) const;

    template <class S> static std::unique_ptr<TKwSource> Construct(TKwDataList& owner) {
        return std::make_unique<S>(owner);
    }

private:
    struct Entry {
        Maker make = nullptr;
        bool listed = true;
    };
    static constexpr std::size_t KindCount = WARNING_DATASRC + 1;
    std::array<Entry, KindCount> m_entries{};
};

// Analogue inputs, outputs, heater, DAC, conductivity and accumulator.
void registerAnalogueSources(TSourceFactory& factory);
// Fixed, clock, elapsed time, sample number, manual input, note, option, re-zero, gate,
// alarm, stores, offset and warning.
void registerDerivedSources(TSourceFactory& factory);
// Digital inputs and outputs, watchdogs, switch, flip and the variable images.
void registerDigitalSources(TSourceFactory& factory);
// The PID controller.
void registerControllerSources(TSourceFactory& factory);
// Pump timer, burst capture, frequency and twin frequency counts, apparatus and inverter
// identifier.
void registerTimingSources(TSourceFactory& factory);
// The SCADA module: values of the plant PLC's control-parameter panel.
void registerScadaSources(TSourceFactory& factory);

// Every kind.
void registerAllSources(TSourceFactory& factory);

} // namespace tessary

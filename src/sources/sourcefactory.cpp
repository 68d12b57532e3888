#include "sources/sourcefactory.h"

#include "sources/kwsource.h"

namespace tessary {

void TSourceFactory::Register(data_Source_types kind, Maker make, bool listed) {
    if (std::size_t(kind) < KindCount)
        m_entries[std::size_t(kind)] = Entry{make, listed};
}

std::unique_ptr<TKwSource> TSourceFactory::Make(data_Source_types kind, TKwDataList& owner) const {
    if (!Has(kind))
        return nullptr;
    return m_entries[std::size_t(kind)].make(owner);
}

bool TSourceFactory::Has(data_Source_types kind) const {
    return std::size_t(kind) < KindCount && m_entries[std::size_t(kind)].make != nullptr;
}

bool TSourceFactory::Listed(data_Source_types kind) const {
    return Has(kind) && m_entries[std::size_t(kind)].listed;
}

void registerAllSources(TSourceFactory& factory) {
    registerAnalogueSources(factory);
    registerDerivedSources(factory);
    registerDigitalSources(factory);
    registerControllerSources(factory);
    registerTimingSources(factory);
    registerScadaSources(factory);
}

} // namespace tessary

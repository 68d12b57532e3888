#include "app/carddrivers.h"

#include "platform/carddriver/carddriverfactory.h"
#include "rig/rigcfg.h"
#include "sim/cards/simulatedcards.h"

#include <QDir>

namespace tessary {

std::function<std::unique_ptr<CardDriver>()> rigCardDriver(const CommandLine& commandLine,
                                                           const TRigConfig& config) {
    const bool virtualComPorts = commandLine.comM > 0 || commandLine.comS > 0;
    if (!commandLine.simulate && virtualComPorts && !nativeCardDriverBuilt())
        return {};
    return [simulate = commandLine.simulate, rigName = QDir(config.PathName).dirName()] {
        return createCardDriver(simulate, [&rigName] { return sim::simulatedRigCards(rigName); });
    };
}

} // namespace tessary

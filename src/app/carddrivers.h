#pragma once
// The legacy cards' driver of a run, as the command line chooses it.

#include "app/core/cmdline.h"

#include <functional>
#include <memory>

namespace tessary {

class CardDriver;
class TRigConfig;

// The maker's driver, or the simulated cards of the rig folder's sample rig (--simulate, or
// no native driver built). None when interface ports were named on the command line and no
// native driver is built: no cards stand in, so the virtual COM link is the rig's way in.
std::function<std::unique_ptr<CardDriver>()> rigCardDriver(const CommandLine& commandLine,
                                                           const TRigConfig& config);

} // namespace tessary

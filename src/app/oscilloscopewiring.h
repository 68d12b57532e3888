#pragma once
// The oscilloscope on the running rig: created when the feature file offers it, opened by
// "Oscilloscope...", its captures written into the results table (and so the graph), the
// main window's panel following its state.

namespace tessary {

class TMaster;
class TResultsMDI;
class TRigConfig;
class TTableForm;

void wireOscilloscope(TMaster& master, const TRigConfig& config, TResultsMDI& diagram,
                      TTableForm& table);

} // namespace tessary

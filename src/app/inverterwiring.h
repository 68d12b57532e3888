#pragma once
// Inverter identification on the running rig: the "Inverter Programmer" command and the
// automatic run after connecting start it, the device carries its frames and replies, the
// main window chains its steps, shows the result in the "Inverter" status panel and warns
// when the program does not suit the apparatus.

namespace tessary {

class TInverterIdentification;
class TMaster;
class TRigSession;

// The identification lives as long as the main window (it is its child).
TInverterIdentification& wireInverter(TMaster& master, TRigSession& session);

} // namespace tessary

#pragma once
// The interface debugger: created hidden at start-up, shown and hidden from the Tools
// menu, which also switches its verbose view of the rig's own link lines.

namespace tessary {

class TKwIOX;
class TMaster;

void wireDugger(TMaster& master, TKwIOX* device);

} // namespace tessary

#include "app/pidwiring.h"

#include "app/ui/master.h"
#include "sources/controller.h"
#include "sources/datalist.h"
#include "tools/pid/piddisplay.h"

namespace tessary {

void wirePIDControllers(TMaster& master, TKwDataList& list) {
    for (TKwSource* source : list.Sources()) {
        auto* controller = dynamic_cast<TKwControllerSource*>(source);
        if (!controller)
            continue;
        // A window of its own over the main window. Not over the diagram's canvas: a window
        // on a widget the diagram scales is drawn into the diagram. The controller source
        // owns it, and the diagram closes the data list before the main window goes.
        auto panel = std::make_unique<TPIDdisplay>(list, *controller, &master);
        panel->showHelp = [&master](const QString& topic) { master.ShowHelp(false, topic); };
        controller->AttachPanel(std::move(panel));
    }
}

} // namespace tessary

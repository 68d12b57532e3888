#pragma once
// What a help command asks the help window to show: a help file and, in it, its contents,
// a context number or a page ("jump"). Made by TRigConfig's help operations; shown by the
// help window.

#include <QString>

namespace tessary {

struct THelpRequest {
    enum Kind {
        None,     // nothing is shown
        Contents, // the file's opening page
        Context,  // `context` through the file's context map
        Jump,     // `target`: a page path or a rig help target, "#anchor" allowed
        Refused,  // the hint names a file outside the help folder: `target` is the hint
    };
    Kind kind = None;
    QString file;
    int context = 0;
    QString target;
    QString window; // ">main": the help window a hint names

    friend bool operator==(const THelpRequest&, const THelpRequest&) = default;
};

} // namespace tessary

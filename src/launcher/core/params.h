#pragma once
// The disc's parameter file "param.ini": what the menu offers. Every value has a default, so a
// missing file, a missing key or an unreadable file still gives a working menu.

#include <QString>
#include <QStringList>
#include <array>

namespace corvane {

constexpr int fnumOfButtons = 5;

enum class TButtonKind {
    Hidden,       // no text, or the driver installer on 64-bit Windows
    Presentation, // shows its slides
    Program,      // opens its Execute entry
    Help,         // opens the disc's help
};

struct TButtonEntry {
    TButtonKind Kind = TButtonKind::Hidden;
    QString Text;  // caption
    QString Title; // description beside the button
    QStringList Slides;
    QString Execute;
    QString Params;
    QString Directory;
};

struct TLauncherParams {
    QString Title;                  // with the blank the heading ends in
    QString InstallProgramLocation; // relative to the program's folder
    QString InstallDescription;
    std::array<TButtonEntry, fnumOfButtons> Buttons; // index 0 is button 1
    QString HelpFileName;
    int ButtonsUsed = 0; // presentation buttons
    int HelpButton = 0;  // 1 to 5; 0 when no position is free for it

    const TButtonEntry& Button(int n) const { return Buttons[static_cast<std::size_t>(n - 1)]; }
};

extern const QString kDriverSetup; // the driver installer, not offered on 64-bit Windows

// Reads the parameters from the text of a parameter file (section and key names ignore case).
// Text that is not INI gives the defaults.
TLauncherParams ParseParams(const QByteArray& text, bool isWow64);

// Gives the help a button: the position after the presentation buttons, or, when a program
// button stands there, the next empty position above it.
void PlaceHelpButton(TLauncherParams& params);

// Reads "param.ini" from `folder` (with its separator) and places the help button when the help
// file is there. A missing file gives the defaults; a file that cannot be read gives the
// defaults and a message in `error`.
TLauncherParams LoadParams(const QString& folder, bool isWow64, QString* error);

} // namespace corvane

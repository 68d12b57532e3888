#pragma once
// The disc's paths are written for Windows: backslashes and any letter case. Here they are
// resolved against the program's folder, matching each part case-insensitively.

#include <QString>

namespace corvane {

// `folder` (ending in "/") + `relative` ("Slides\One.bmp"), each part matched against the
// entries that exist without regard to case (an exact match first). Parts from the first one
// that does not exist on are kept as written.
QString ResolveOnDisc(const QString& folder, const QString& relative);

} // namespace corvane

#pragma once
// The ¦ argument: items name=value separated by U+00A6 ("¦COMm=5¦COMs=6"), the form in
// which the virtual COM port numbers of the link pass to the program's next instance.

#include <QString>

namespace tessary {

// The value of `name` in a ¦ argument: names compared exactly, empty items skipped, the
// last of repeated names wins; missing, empty or not a whole number gives -1.
int comArgumentValue(const QString& argument, const QString& name);

// "¦COMm=5¦COMs=6" (the form the program writes for its next instance).
QString comArgument(int comM, int comS);

} // namespace tessary

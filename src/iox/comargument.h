#pragma once
// The ¦ argument: items name=value separated by U+00A6 ("¦COMm=5¦COMs=6"), the form in
// which the virtual COM port numbers of the link pass to the program's next instance.

#include <QString>

namespace tessary {

// The value of `name` in a ¦ argument: names compared exactly, empty items skipped, the
// last of repeated names wins; missing, empty or not a whole number gives -1.
int comArgumentValue(const QString& argument, const QString& name);

// Why a ¦ argument cannot be taken; empty when every item is COMm or COMs with a port
// number of 1 or more, or -1 for none (as the program writes it for its next instance).
// Ignored, a typing error would leave the link unused without a word.
QString comArgumentError(const QString& argument);

// "¦COMm=5¦COMs=6" (the form the program writes for its next instance).
QString comArgument(int comM, int comS);

} // namespace tessary

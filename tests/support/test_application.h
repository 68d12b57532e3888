#pragma once
// The one QApplication of a widget test program, made on first use: test mode keeps the
// user's settings and standard folders out of reach.

#include <QApplication>
#include <QStandardPaths>

namespace tessary::test {

inline void ensureApplication() {
    if (QApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "tessary_test";
    static char* argv[] = {name, nullptr};
    QStandardPaths::setTestModeEnabled(true);
    new QApplication(argc, argv);
}

} // namespace tessary::test

#pragma once
// The one Qt application of a test program, made on first use: a QApplication where the
// test links Qt Widgets, else a QCoreApplication. Test mode keeps the user's settings and
// standard folders out of reach; offscreen Qt needs XDG_RUNTIME_DIR.

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

namespace tessary::test {

inline void ensureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    static QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    static int argc = 1;
    static char name[] = "tessary_test";
    static char* argv[] = {name, nullptr};
    QStandardPaths::setTestModeEnabled(true);
#ifdef QT_WIDGETS_LIB
    new QApplication(argc, argv);
#else
    new QCoreApplication(argc, argv);
#endif
}

} // namespace tessary::test

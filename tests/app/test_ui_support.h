#pragma once
// Shared set-up of the window tests: one application object for the test program and
// per-user settings in a temporary folder, so the user's own settings are never touched.

#include "scripted_messages.h"
#include "test_application.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessary::test {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    QTemporaryDir settingsDir;
    ScopedMessages messages;
};

} // namespace tessary::test

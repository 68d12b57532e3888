/*
 * Declares the platform calls as carried out on a real desktop; the class adds no state, so they
 * need no particular order.
 */
#pragma once

#include "launcher/core/platform.h"

namespace corvane {

class TDesktopPlatform final : public TLauncherPlatform {
public:
    TWow64Answer IsWow64() override;
    bool Open(const QString& path, const QStringList& arguments,
              const QString& workingDirectory) override;
    bool OpenUrl(const QUrl& url) override;
    void ShowError(const QString& text) override;
    void ShowWarning(const QString& text) override;
};

} // namespace corvane

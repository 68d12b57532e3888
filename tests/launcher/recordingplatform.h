#pragma once
// The menu's platform seam for tests: answers the 64-bit check as told, records what was
// opened and told, and "starts" only files that exist, as the desktop would.

#include "launcher/core/platform.h"

#include <QFileInfo>
#include <QList>

namespace corvane {

struct TOpened {
    QString Path;
    QStringList Arguments;
    QString WorkingDirectory;
};

class TRecordingPlatform final : public TLauncherPlatform {
public:
    TWow64Answer Wow64;
    QList<TOpened> Opened;
    QList<QUrl> Urls;
    QStringList Errors;
    QStringList Warnings;

    TWow64Answer IsWow64() override { return Wow64; }
    bool Open(const QString& path, const QStringList& arguments,
              const QString& workingDirectory) override {
        if (!QFileInfo::exists(path))
            return false;
        Opened.append({path, arguments, workingDirectory});
        return true;
    }
    bool OpenUrl(const QUrl& url) override {
        Urls.append(url);
        return true;
    }
    void ShowError(const QString& text) override { Errors.append(text); }
    void ShowWarning(const QString& text) override { Warnings.append(text); }
};

} // namespace corvane

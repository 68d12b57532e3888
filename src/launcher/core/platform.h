#pragma once
// What the menu asks of the system: the 64-bit check, starting programs and documents, and
// telling the user. The desktop implementation is TDesktopPlatform; tests record the calls.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvane {

struct TWow64Answer {
    bool IsWow64 = false;
    QString Error; // not empty when the system could not answer
};

class TLauncherPlatform {
public:
    virtual ~TLauncherPlatform() = default;

    // Whether this 32-bit program runs on 64-bit Windows; false everywhere else.
    virtual TWow64Answer IsWow64() = 0;
    // Starts an executable directly (no shell between) with `arguments` in
    // `workingDirectory` (empty: the current one), or opens a document with the desktop's
    // viewer for it. False when nothing could be started.
    virtual bool Open(const QString& path, const QStringList& arguments,
                      const QString& workingDirectory) = 0;
    virtual bool OpenUrl(const QUrl& url) = 0;

    virtual void ShowError(const QString& text) = 0;
    virtual void ShowWarning(const QString& text) = 0;
};

} // namespace corvane

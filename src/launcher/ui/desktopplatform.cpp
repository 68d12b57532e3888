/*
 * Carries out the menu's requests through Qt and, for the 64-bit check, the Windows API. No state
 * is kept between calls; failures go back as false or as an Error text.
 */
#include "launcher/ui/desktopplatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane {

TWow64Answer TDesktopPlatform::IsWow64() {
#ifdef _WIN32
    using IsWow64Process_t = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up at run time: older systems have no such function and no 64-bit layer.
    const auto query = reinterpret_cast<IsWow64Process_t>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    if (!query)
        return {};
    BOOL wow64 = FALSE;
    // Zero means the query itself failed and `wow64` tells nothing, so the answer is false with an
    // Error.
    if (!query(GetCurrentProcess(), &wow64))
        return {.IsWow64 = false, .Error = QStringLiteral("IsWow64: bad process handle")};
    return {.IsWow64 = wow64 != FALSE, .Error = {}};
#else
    return {};
#endif
}

bool TDesktopPlatform::Open(const QString& path, const QStringList& arguments,
                            const QString& workingDirectory) {
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    // isFile() is needed as well, because folders can count as executable.
    if (file.isFile() && file.isExecutable())
        return QProcess::startDetached(file.absoluteFilePath(), arguments, workingDirectory);
    // A document goes to the desktop's viewer; `arguments` and `workingDirectory` play no part
    // here.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool TDesktopPlatform::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

// Returns only after the user has closed the box.
void TDesktopPlatform::ShowError(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

void TDesktopPlatform::ShowWarning(const QString& text) {
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(), text);
}

} // namespace corvane

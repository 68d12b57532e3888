#pragma once
// The disc's help: pages read straight out of its compiled help file.

#include "launcher/core/chmarchive.h"

#include <QTextBrowser>

namespace corvane {

class TLauncherPlatform;

class THelpWindow final : public QTextBrowser {
    Q_OBJECT
public:
    THelpWindow(TLauncherPlatform& platform, QWidget* parent = nullptr);
    // Shows `topic` ("Preliminaries\Contents.htm") of `helpFile`; a file that is no help
    // file or has no such page is reported.
    bool ShowHelp(const QString& helpFile, const QString& topic);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void LinkClicked(const QUrl& link);

    TLauncherPlatform& FPlatform;
    TChmArchive FArchive;
    QString FFileName;
};

} // namespace corvane

/*
 * Turns the text of "param.ini" into the menu's parameters. LoadParams finds and reads the file,
 * ParseParams takes the values through TParamReader, which decodes them or supplies the fallback,
 * and ReadButton settles the kind of each button. The help button comes last, because
 * PlaceHelpButton needs the finished kinds and the count of presentation buttons.
 */
#include "launcher/core/params.h"

#include "launcher/core/discpath.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <SimpleIni.h>

namespace corvane {

// Compared with a button's Execute entry as written in the parameter file, before any path is
// resolved, so it keeps the backslash.
const QString kDriverSetup = QStringLiteral("driver\\setup.exe");

namespace {

// Parameter files are edited on Windows: UTF-8 when the bytes are, else Windows-1252.
QString Decode(const char* bytes) {
    const QByteArray raw(bytes);
    // Stateless makes a sequence cut off at the end count as an error. A lone byte E9 is not UTF-8
    // and so falls through to Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows("windows-1252");
    // Whether Qt knows this encoding depends on its build; Latin-1 below accepts any byte, so
    // there is always a result.
    if (windows.isValid()) {
        text = windows(raw);
        if (!windows.hasError())
            return text;
    }
    return QString::fromLatin1(raw);
}

class TParamReader {
public:
    explicit TParamReader(const QByteArray& text) {
        // Keeps the stored bytes unconverted, so that Decode can choose the encoding value by
        // value.
        FIni.SetUnicode(false);
        // A negative result is an error; the reset drops whatever was parsed, and each Read then
        // gives its fallback.
        if (FIni.LoadData(text.constData(), static_cast<std::size_t>(text.size())) < 0)
            FIni.Reset();
    }

    QString Read(const char* section, const QString& key, const QString& fallback = {}) const {
        const char* value = FIni.GetValue(section, key.toLatin1().constData(), nullptr);
        // The fallback is for an absent key only: a key with nothing after "=" gives an empty
        // string.
        return value ? Decode(value) : fallback;
    }

private:
    CSimpleIniA FIni; // names compared without regard to case
};

// Returning early leaves the button's Kind at Hidden. `buttonsUsed` grows for presentations only,
// as the place of the help button is counted from it.
TButtonEntry ReadButton(const TParamReader& ini, int n, bool isWow64, int& buttonsUsed) {
    const QByteArray section = "BUTTON" + QByteArray::number(n);
    TButtonEntry button;
    button.Text = ini.Read(section.constData(), QStringLiteral("Text"));
    if (button.Text.isEmpty())
        return button;
    button.Title = ini.Read(section.constData(), QStringLiteral("Title"));
    // The numbering must have no gap: with Slide1, Slide2 and Slide4 the list ends after two.
    for (int slide = 1;; ++slide) {
        const QString file = ini.Read(section.constData(), u"Slide" + QString::number(slide));
        if (file.isEmpty())
            break;
        button.Slides.append(file);
    }
    // Slides win over Execute, which is then not read at all.
    if (!button.Slides.isEmpty()) {
        button.Kind = TButtonKind::Presentation;
        ++buttonsUsed;
        return button;
    }
    button.Execute = ini.Read(section.constData(), QStringLiteral("Execute"));
    if (isWow64 && button.Execute == kDriverSetup)
        return button; // the driver installer is for 32-bit Windows only: stays hidden
    button.Params = ini.Read(section.constData(), QStringLiteral("Params"));
    button.Directory = ini.Read(section.constData(), QStringLiteral("Directory"));
    button.Kind = TButtonKind::Program;
    return button;
}

} // namespace

TLauncherParams ParseParams(const QByteArray& text, bool isWow64) {
    const TParamReader ini(text);
    TLauncherParams params;
    params.Title =
        ini.Read("Title", QStringLiteral("Title"), QStringLiteral("Welcome to Pellamy")) + u' ';
    const QString defaultSetup = QStringLiteral("install\\setup.exe");
    params.InstallProgramLocation = ini.Read(
        "Install", isWow64 ? QStringLiteral("pathx86") : QStringLiteral("Path"), defaultSetup);
    params.InstallDescription =
        u"Install the " + ini.Read("Install", QStringLiteral("Title")) + u" software";
    for (int n = 1; n <= fnumOfButtons; ++n)
        params.Buttons[static_cast<std::size_t>(n - 1)] =
            ReadButton(ini, n, isWow64, params.ButtonsUsed);
    params.HelpFileName =
        ini.Read("HELP", QStringLiteral("file"), QStringLiteral("installation.chm"));
    return params;
}

void PlaceHelpButton(TLauncherParams& params) {
    // With two presentation buttons the search starts at button 3; if that is a program and 4 is
    // hidden, the help becomes button 4. When no place is free, HelpButton stays 0.
    for (int n = params.ButtonsUsed + 1; n <= fnumOfButtons; ++n) {
        TButtonEntry& button = params.Buttons[static_cast<std::size_t>(n - 1)];
        // A program button keeps its place; the help takes the next empty one.
        if (button.Kind != TButtonKind::Hidden)
            continue;
        button.Kind = TButtonKind::Help;
        button.Text = QStringLiteral("Help");
        button.Title = QStringLiteral("How to install Corvane Software");
        params.HelpButton = n;
        return;
    }
}

TLauncherParams LoadParams(const QString& folder, bool isWow64, QString* error) {
    QByteArray text;
    const QString path = ResolveOnDisc(folder, QStringLiteral("param.ini"));
    QFile file(path);
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        else if (error)
            *error = u"Cannot read " + path + u": " + file.errorString();
    }
    TLauncherParams params = ParseParams(text, isWow64);
    // An empty file name resolves to the folder itself, which isFile() refuses, so no help button
    // appears.
    if (QFileInfo(ResolveOnDisc(folder, params.HelpFileName)).isFile())
        PlaceHelpButton(params);
    return params;
}

} // namespace corvane

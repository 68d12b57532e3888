// TRigConfig's help operations: which help file, and what in it, each request shows.

#include "platform/services/pathresolve.h"
#include "rig/rigcfg.h"

namespace tessary {

namespace {

bool isWholeNumber(const QString& text, int* value = nullptr) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok && value)
        *value = n;
    return ok;
}

// The alternative help package has no context map: its topics are pages.
constexpr const char* kRoboIntroduction = "Introduction\\Copy_of_Introduction.htm";
QString roboPage(int topic) {
    switch (topic) {
    case 4:
        return QStringLiteral("Introduction\\Using_the_Toolbars_2.htm");
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return QString::fromLatin1(kRoboIntroduction);
    case 11:
        return QStringLiteral("Saving_Exporting_Retrieving_and_Clearing_Data\\Saving_and_"
                              "Exporting_Data.htm");
    case 12:
        return QStringLiteral("Saving_Exporting_Retrieving_and_Clearing_Data\\Retrieving_Data.htm");
    case 13:
        return QStringLiteral(
            "Saving_Exporting_Retrieving_and_Clearing_Data\\Clearing_Unwanted_Data.htm");
    case 40:
        return QStringLiteral("Calibration_and_Configuration_of_the_Equipment\\Sensor_"
                              "Calibration.htm");
    default:
        return {};
    }
}

THelpRequest jump(const QString& file, const QString& target, const QString& window = {}) {
    return {THelpRequest::Jump, file, 0, target, window};
}

} // namespace

THelpRequest TRigConfig::StringHelp(const QString& helpFile, const QString& value) const {
    int number = 0;
    if (!isWholeNumber(value, &number))
        return jump(helpFile, RigHelpTargetFor(QString(value).remove(u'&')));
    if (number == 0)
        return {THelpRequest::Contents, helpFile};
    return {THelpRequest::Context, helpFile, number};
}

THelpRequest TRigConfig::ShellHelpContents() const {
    if (FHelpSysIsRoboHelp8)
        return jump(ShellHelpFile, QStringLiteral("Preliminaries\\Contents.htm"));
    return {THelpRequest::Context, ShellHelpFile, 1};
}

THelpRequest TRigConfig::ShellStringHelp(const QString& value) const {
    if (value.isEmpty())
        return ShellHelpContents();
    if (!FHelpSysIsRoboHelp8) {
        int number = 0;
        if (isWholeNumber(value, &number))
            return {THelpRequest::Context, ShellHelpFile, number};
        return StringHelp(ShellHelpFile, value);
    }
    if (value.front().isDigit()) {
        // The leading digits are the topic number.
        qsizetype digits = 0;
        while (digits < value.size() && value[digits].isDigit())
            ++digits;
        const QString page = roboPage(value.left(digits).toInt());
        return page.isEmpty() ? THelpRequest{} : jump(ShellHelpFile, page);
    }
    for (int topic : {4, 5, 11, 12, 13})
        if (value == roboPage(topic))
            return jump(ShellHelpFile, value);
    return jump(ShellHelpFile, QString::fromLatin1(kRoboIntroduction));
}

THelpRequest TRigConfig::RigStringHelp(const QString& value) const {
    if (!DefinedRigHelpFile)
        return {};
    if (value.isEmpty())
        return {THelpRequest::Contents, RigHelpFile};
    if (value == u"Contents" || value == u"&Contents")
        return {THelpRequest::Context, RigHelpFile, 1};
    return StringHelp(RigHelpFile, value);
}

THelpRequest TRigConfig::RigTopicHelp(int n) const {
    if (!DefinedRigHelpFile)
        return {};
    return {THelpRequest::Context, RigHelpFile, n};
}

THelpRequest TRigConfig::ExecuteHint(const QString& hint) {
    const qsizetype dot = hint.indexOf(u'.');
    const qsizetype arrow = hint.indexOf(u'>');
    if (dot < 0 && arrow < 0)
        return {};
    const QString head = dot < 0 ? hint : hint.left(dot);
    const QString file = head.section(u'>', 0, 0).trimmed();
    // Only a file of the help folder: a hint naming a folder would leave it.
    if (file.isEmpty() || file.contains(u'/') || file.contains(u'\\') || file.contains(u':'))
        return {THelpRequest::Refused, {}, 0, hint};
    HelpWindow = arrow >= 0 && (dot < 0 || arrow < dot) ? head.mid(head.indexOf(u'>')) : QString();
    const QString helpFile = resolveInFolder(HelpFileRoot, file + QStringLiteral(".chm"));
    const QString topic = dot < 0 ? QString() : hint.mid(dot + 1);
    if (topic.isEmpty())
        return {THelpRequest::Contents, helpFile, 0, {}, HelpWindow};
    THelpRequest request = StringHelp(helpFile, topic);
    request.window = HelpWindow;
    return request;
}

THelpRequest TRigConfig::ExecuteMore(const QString& helpFile, const QString& value) const {
    if (helpFile.compare(ShellHelpFile, Qt::CaseInsensitive) == 0)
        return ShellStringHelp(value);
    if (DefinedRigHelpFile && helpFile.compare(RigHelpFile, Qt::CaseInsensitive) == 0)
        return RigStringHelp(value);
    return {};
}

} // namespace tessary

/*
 * Turns a path as written for Windows into the spelling found on the disc. It walks part by part,
 * listing the folder reached so far to find the next name.
 */
#include "launcher/core/discpath.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

namespace {

QString FindEntry(const QString& folder, const QString& name) {
    // The exact name spares the listing and wins where "a.bmp" and "A.bmp" both exist.
    if (QFileInfo::exists(folder + name))
        return name;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

QString ResolveOnDisc(const QString& folder, const QString& relative) {
    QString path = relative;
    path.replace(u'\\', u'/');
    QString result = folder;
    bool lookingUp = true;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString name = parts[i];
        // The listing leaves "." and ".." out, so matching them would fail and end the lookup.
        if (lookingUp && name != u"." && name != u"..") {
            const QString found = FindEntry(result, name);
            lookingUp = !found.isEmpty();
            if (lookingUp)
                name = found;
        }
        result += name;
        if (i + 1 < parts.size())
            result += u'/';
    }
    return result;
}

} // namespace corvane

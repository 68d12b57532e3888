#include "iox/comargument.h"

#include "platform/services/kwelinfo.h"

#include <QStringList>

namespace tessary {
namespace {

constexpr QChar BrokenBar(0x00A6);

} // namespace

int comArgumentValue(const QString& argument, const QString& name) {
    QString found;
    bool present = false;
    for (const QString& item : argument.split(BrokenBar, Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0 || item.left(eq) != name)
            continue;
        found = item.mid(eq + 1);
        present = true;
    }
    bool ok = false;
    const int value = found.toInt(&ok);
    return present && ok ? value : -1;
}

QString comArgumentError(const QString& argument) {
    for (const QString& item : argument.split(BrokenBar, Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = item.left(eq);
        if (eq < 0 || (name != u"COMm" && name != u"COMs"))
            return QStringLiteral("The port argument \"%1\" is not understood: expected "
                                  "\u00A6COMm=<port>\u00A6COMs=<port>.")
                .arg(argument);
        bool ok = false;
        const int value = item.mid(eq + 1).toInt(&ok);
        if (!ok || (value < 1 && value != -1))
            return QStringLiteral("The port argument \"%1\": %2 needs a port number of 1 or "
                                  "more (-1 for none).")
                .arg(argument, name);
    }
    return {};
}

QString comArgument(int comM, int comS) {
    return TKwelInfo::ComMPrefix + QLatin1Char('=') + QString::number(comM) +
           TKwelInfo::ComSPrefix + QLatin1Char('=') + QString::number(comS);
}

} // namespace tessary

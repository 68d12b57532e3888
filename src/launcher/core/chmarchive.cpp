/*
 * Finds and reads single objects of a compiled help file through chm_lib. Open sets the one handle
 * that Contains and Read share; without it both find nothing.
 */
#include "launcher/core/chmarchive.h"

#include <QFile>
#include <chm_lib.h>

namespace corvane {

namespace {

// Pages far larger than any help page are refused rather than read into memory.
constexpr LONGUINT64 kLargestPage = 64 * 1024 * 1024;

// Lookups need rooted names with forward slashes: "Preliminaries\Contents.htm" becomes
// "/Preliminaries/Contents.htm".
QByteArray ObjectName(const QString& name) {
    QString path = name;
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    return QFile::encodeName(path);
}

} // namespace

TChmArchive::~TChmArchive() {
    if (FFile)
        chm_close(FFile);
}

bool TChmArchive::Open(const QString& path) {
    // The old handle goes first, so a failed open leaves the archive closed.
    if (FFile)
        chm_close(FFile);
    FFile = chm_open(QFile::encodeName(path).constData());
    return FFile != nullptr;
}

bool TChmArchive::Contains(const QString& name) const {
    chmUnitInfo unit{};
    return FFile &&
           chm_resolve_object(FFile, ObjectName(name).constData(), &unit) == CHM_RESOLVE_SUCCESS;
}

QByteArray TChmArchive::Read(const QString& name) const {
    chmUnitInfo unit{};
    if (!FFile ||
        chm_resolve_object(FFile, ObjectName(name).constData(), &unit) != CHM_RESOLVE_SUCCESS ||
        unit.length > kLargestPage)
        return {};
    QByteArray bytes(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
    const LONGINT64 got =
        chm_retrieve_object(FFile, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                            static_cast<LONGINT64>(unit.length));
    // Cuts off the uninitialised tail when fewer bytes arrive than asked for; a failed read gives
    // an empty array.
    bytes.truncate(got > 0 ? static_cast<qsizetype>(got) : 0);
    return bytes;
}

} // namespace corvane

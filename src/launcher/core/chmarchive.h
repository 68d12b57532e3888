#pragma once
// Reads pages out of a compiled help file (.chm).

#include <QByteArray>
#include <QString>

struct chmFile;

namespace corvane {

class TChmArchive {
public:
    TChmArchive() = default;
    ~TChmArchive();
    TChmArchive(const TChmArchive&) = delete;
    TChmArchive& operator=(const TChmArchive&) = delete;

    bool Open(const QString& path); // false when it is not a help file
    bool IsOpen() const { return FFile != nullptr; }
    // The bytes of a page such as "/Preliminaries/Contents.htm" (names ignore case); empty
    // when the help file has no such page.
    QByteArray Read(const QString& name) const;
    bool Contains(const QString& name) const;

private:
    chmFile* FFile = nullptr;
};

} // namespace corvane

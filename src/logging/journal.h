#pragma once
// Crash-safe journal of the samples written to results sheets since the last save.
// One line per sample, flushed to disk before append() returns, so a crash or a power
// cut loses at most the sample being written. A line only counts once its newline is on
// disk: a torn last line is ignored when the journal is read back.
//
// The journal opens with a head: the file the table was last saved to or opened from, and
// where each sheet on screen came from (a sheet of that file or one added since), so that
// the file and the samples after it give back the table exactly as it was.
//
// Every running instance has a journal of its own, locked while the instance lives; the
// journals of instances that have gone (ended or crashed) are the ones offered back.

#include "platform/workbook/value.h"

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace tessary {

struct JournalEntry {
    int sheet = 0;                // results sheet position, from 1
    int row = 0;                  // row of the sample in that sheet
    std::vector<wb::Value> cells; // columns 1..n
};

// Sample lines gathered for one write: a capture of thousands of rows is encoded straight
// into one buffer and synced once, not row by row.
class JournalLines {
public:
    void add(const JournalEntry& entry);
    // Room for `rows` more lines of `cells` cells each, so that a capture's lines are not
    // copied over and over as they grow.
    void reserve(int rows, int cells);
    QByteArrayView bytes() const { return {m_bytes.data(), qsizetype(m_bytes.size())}; }

private:
    std::string m_bytes;
};

// The file the table was last saved to or opened from; the samples come after it.
struct JournalBase {
    QString path; // empty: a table that was never saved
    int fileType = 0;
    qint64 size = -1;       // as it was when saved or opened; -1: unknown
    qint64 modifiedMs = -1; // modification time, ms since 1970 UTC; -1: unknown
};

// One sheet of the table on screen.
struct JournalSheet {
    int fileSheet = 0; // its position in the base file; 0: added since
    QString name;
};

struct JournalHead {
    JournalBase base;
    int runNo = 0;
    std::vector<JournalSheet> sheets; // in the table's order
};

// What a journal file holds.
struct JournalContents {
    JournalHead head;                  // no sheets: a journal written before heads existed
    std::vector<JournalEntry> entries; // in the order written
    QStringList damaged;               // "line 7: ..." for each line that could not be used
};

class TJournal {
public:
    // A journal at `path` without a lock of its own.
    explicit TJournal(QString path);
    ~TJournal(); // closes the file and keeps it: only discard() removes it
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    // Sheets and rows beyond these are damage, not data.
    static constexpr int kMaxSheets = 255;

    // <app data>/journal/<rig>: the journals of one rig.
    static QString folderFor(const QString& rigName);
    // A new journal of this running instance in `folder`, locked until it is destroyed so
    // that no other instance takes it for an orphan. Null, with the reason, when the folder
    // cannot be written.
    static std::unique_ptr<TJournal> create(const QString& folder, QString* error = nullptr);
    // The journals in `folder` whose instance has gone, newest first. Each is locked for the
    // caller, so two instances starting at once never both take the same one.
    static std::vector<std::unique_ptr<TJournal>> orphans(const QString& folder);

    const QString& path() const { return m_path; }
    QString folder() const;
    bool exists() const;
    // A head was written by this object and the file is open for samples.
    bool started() const { return m_fd >= 0 && m_headWritten; }

    // Writes the journal anew, the head and `samples`, replacing the file in one step.
    bool start(const JournalHead& head, const JournalLines& samples, QString* error = nullptr);
    // Appends one sample and syncs it to disk; false (with a reason) when it could not be written.
    bool append(const JournalEntry& entry, QString* error = nullptr);
    // Appends samples in one write and one sync; on failure none of them is left in the file.
    bool append(const JournalLines& samples, QString* error = nullptr);
    // A sheet was added or renamed at `position` (from 1); `runNo` is the table's run number.
    bool appendSheet(int position, const JournalSheet& sheet, int runNo, QString* error = nullptr);
    // The samples were saved or deliberately dropped: the journal goes.
    void discard();
    // The journal cannot be read completely: it is kept beside, as <name>.damaged, and no
    // longer counts as a journal. Returns the name it was kept under.
    QString keepAsDamaged();

    static JournalContents read(const QString& path);

private:
    TJournal(QString path, std::unique_ptr<QLockFile> lock);
    bool open(QString* error);
    bool appendLine(QByteArrayView line, QString* error);
    void close();

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    int m_fd = -1;
    bool m_headWritten = false;
};

} // namespace tessary

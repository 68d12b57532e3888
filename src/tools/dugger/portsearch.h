#pragma once
// TPortSearch: finds the ports an interface card answers on. Every available port but
// the excluded ones is opened at once and asked for its identification ("COR\r"); the
// ports whose answer reads as a card's are listed when the time is up or every port has
// answered. Nothing waits: replies arrive in the serial events; cancel() ends the search
// early. The ports are closed when it ends.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

namespace tessary {

class TApdComPort;

struct FoundCard {
    int port = 0;
    QString identification; // "FW3.20:IOX7:0;"
};

class TPortSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int AnswerTimeMs = 1500;

    explicit TPortSearch(QObject* parent = nullptr);
    ~TPortSearch() override;

    void setAnswerTime(int ms) { m_timer.setInterval(ms); }
    // Starts a search over the port table's ports except `excluded`; false (and nothing
    // started) while one runs.
    bool start(const QList<int>& excluded);
    void cancel();
    bool running() const { return m_timer.isActive(); }

Q_SIGNALS:
    void finished(const QList<FoundCard>& cards, bool cancelled);

private:
    struct Probe;
    void received(Probe& probe);
    void finish(bool cancelled);

    std::vector<std::unique_ptr<Probe>> m_probes;
    QList<FoundCard> m_found;
    QTimer m_timer;
};

} // namespace tessary

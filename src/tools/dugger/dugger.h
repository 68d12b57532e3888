#pragma once
// TFormDugger ("Virtual COM for Tessary"): a service window for the virtual COM link. Its
// own terminal port sends single commands to a card and shows the replies; once that port
// is open every log line of every port passes its "Data In" / "Data Out" views; the main
// window switches a verbose view of the rig's own incoming lines. The command gate of the
// rig's link holds its commands back as it holds the rig's (during a scope capture they
// are neither sent nor logged). "Corvane Automatic Look-up" lists the ports a card answers
// on.

#include "iox/comportex.h"
#include "iox/datatriggers.h"
#include "iox/serialcommands.h"

#include <QList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

namespace tessary {

class TPortSearch;
struct FoundCard;

class TFormDugger : public QWidget {
    Q_OBJECT
public:
    explicit TFormDugger(QWidget* parent = nullptr);
    ~TFormDugger() override;

    // Whether the rig's link lets commands out; unset: always.
    std::function<bool()> gateOpen;
    // Ports the rig uses: left out of the search.
    std::function<QList<int>()> portsInUse;

    // ---- operations of other modules ----
    void LogDataIn(const QString& AData);
    void LogDataOut(const QString& AData);
    void LogDebugKwDataIn(const QString& AData);
    void LogDebugKwDataOut(const QString& AData);
    void ToggleCcomVerbatim() { FLogKwvCom = !FLogKwvCom; }
    void ToggleCcomVerbatim2() { FLogKwvCom2 = !FLogKwvCom2; }
    void SuspendCommunication() { FPassCmdsToCard = false; }
    void ResumeCommunication() { FPassCmdsToCard = true; }
    void AppendInternal(const QStringList& lines);

    // Opens the terminal port through the port prompt (false after the error box), or
    // closes it.
    bool openTerminal();
    void closeTerminal();
    TApdComPortEx& terminal() { return *m_terminal; }
    // A command through the sending rules: false when it was held back or not written.
    bool send(const QByteArray& command);
    // The automatic look-up (the tool button).
    void lookUp();
    TPortSearch& search() { return *m_search; }

    // Control actions, as the buttons run them.
    void setDigitalOutput(int line, bool on);
    void setAnalogueOutput(int n, int value);
    void setInputMode(TIOXInputMode mode);
    void applyFilter(int value);
    void launchScopeScan();
    void readScopeData();

    QString dataInText() const;
    QString dataOutText() const;
    QString internalText() const;

    int FComMode = 0;
    int FComPort = -1;
    int FCount = 0;
    std::array<bool, 8> FDOX{};
    TIOXInputMode FInputMode = TIOXInputMode::SE;
    int FFilterVal = 0;
    TScopeCnfg FScopeCfg;
    bool FPassCmdsToCard = true;
    bool FLogIoxInputs = true, FLogIoxOutputs = true;
    bool FLogTerminalData = true;
    bool FLogKwvCom = false, FLogKwvCom2 = false;

private:
    QWidget* buildCommands();
    QWidget* buildScope();
    QWidget* buildLogs();
    void showPortSettings();
    void searchFinished(const QList<FoundCard>& cards, bool cancelled);
    void applyTrigger();
    void setScopeInputLimits();

    // Named "Te": its lines carry that marker as the rig's ports carry "ms" and "sl".
    std::unique_ptr<TApdComPortEx> m_terminal;
    TReceiveBuffers m_buffers;
    QObject m_logOwner; // the terminal's listeners, registered while the port is open
    std::unique_ptr<TPortSearch> m_search;
    QTimer m_timer;

    QAction* m_openAction = nullptr;
    QAction* m_lookUpAction = nullptr;
    QLabel* m_portSettings = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_timerButton = nullptr;
    QPushButton* m_applyFilter = nullptr;
    QSpinBox* m_filter = nullptr;
    QSpinBox *m_ch1 = nullptr, *m_ch2 = nullptr, *m_sd = nullptr, *m_di = nullptr;
    QSpinBox *m_nos = nullptr, *m_psc = nullptr, *m_trl = nullptr, *m_sm = nullptr;
    QButtonGroup* m_trigger = nullptr;
    QPlainTextEdit *m_in = nullptr, *m_out = nullptr, *m_internal = nullptr;
    QStatusBar* m_status = nullptr;
};

// Shows the window when hidden and hides it when shown.
void toggleDugger(TFormDugger& window);

} // namespace tessary

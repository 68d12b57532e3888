#pragma once
// TFormOscilloscope ("Corvane Oscilloscope"): the capture settings with their summary and
// the command they give, the capture and abort commands, and the last capture as two
// traces with cursors, exported to CSV or PNG. The capture itself runs in
// TScopeController; the settings live in the "Scope" section of the feature file.

#include "tools/oscilloscope/scopesettings.h"

#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;

namespace tessary {

class TScopeController;
class TScopeView;

class TFormOscilloscope : public QWidget {
    Q_OBJECT
public:
    TFormOscilloscope(TScopeController& controller, std::vector<ScopeChannel> analogueInputs,
                      std::vector<ScopeChannel> digitalInputs, QString featureFile,
                      QWidget* parent = nullptr);

    std::function<void()> showHelp; // rig help topic "7"

    // The stored settings into the controls, the command rebuilt.
    void LoadSettings();
    // Stores the settings after asking, when they changed; false when the user declined
    // or the file could not be written.
    bool Apply();
    // The controller's held capture into the trace view.
    void showCapture();
    bool DataHasChanged = false;

    TScopeView* view() const { return m_view; }
    QString summaryText() const; // the summary group as one line per entry
    QString statusText() const;
    QString cursorReadout() const;
    // Writes the trace view as CSV (".csv") or PNG (any other name); false after a message.
    bool exportTo(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSettings();
    QWidget* buildTraces();
    QWidget* buildSummary(QWidget* parent);
    TScopeSettings edited() const;
    void showSettings(const TScopeSettings& s);
    void edit();
    void refreshSummary();
    void refreshStatus(const QString& message = {});
    void enableTriggerControls();
    void exportCapture();
    QString labelFor(const QComboBox* box) const;

    TScopeController& m_controller;
    std::vector<ScopeChannel> m_analogue, m_digital;
    QString m_featureFile;
    bool m_loading = false;

    QButtonGroup* m_triggerGroup = nullptr;
    QRadioButton *m_software = nullptr, *m_digitalTrigger = nullptr, *m_analogueTrigger = nullptr;
    QComboBox* m_triggerInput = nullptr;
    QSpinBox* m_level = nullptr;
    QLabel* m_levelVolts = nullptr;
    QComboBox *m_channelOne = nullptr, *m_channelTwo = nullptr;
    QSpinBox *m_interval = nullptr, *m_count = nullptr, *m_preTrigger = nullptr;
    QLineEdit* m_duration = nullptr;
    std::vector<QLabel*> m_summary;
    QPushButton *m_capture = nullptr, *m_abort = nullptr, *m_export = nullptr;
    TScopeView* m_view = nullptr;
    QLabel* m_readout = nullptr;
    QLabel* m_status = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QString m_message;
};

} // namespace tessary

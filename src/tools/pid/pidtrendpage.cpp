// The Trend page of TPIDdisplay: set point, measured value and output over the last minutes,
// and the step response after a change of the set point in Automatic.

#include "tools/pid/piddisplay.h"

#include "platform/services/clock.h"
#include "tools/pid/trendview.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessary {

QWidget* TPIDdisplay::buildTrendPage() {
    m_trendPage = new QWidget;
    auto* layout = new QVBoxLayout(m_trendPage);
    TrendView = new TPidTrendView(m_trend, m_trendPage);
    layout->addWidget(TrendView, 1);
    auto* box = new QGroupBox(QStringLiteral(" Step Response "), m_trendPage);
    auto* row = new QHBoxLayout(box);
    StepSummary = new QLabel(box);
    StepSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StepSummary->setWordWrap(true);
    row->addWidget(StepSummary, 1);
    CopyStepButton = new QPushButton(QStringLiteral("Copy"), box);
    CopyStepButton->setToolTip(QStringLiteral("Copies the step response as text"));
    row->addWidget(CopyStepButton, 0, Qt::AlignTop);
    layout->addWidget(box);
    connect(CopyStepButton, &QPushButton::clicked, this, &TPIDdisplay::CopyStepResponse);
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this] {
        if (TabbedNotebook1->currentWidget() == m_trendPage)
            refreshStepSummary();
    });
    return m_trendPage;
}

QString TPIDdisplay::StepResponseText() const {
    const QString loop =
        FController.Short_text().isEmpty()
            ? GetProcessVariableName()
            : FController.Short_text() + QStringLiteral(" (") + GetProcessVariableName() + u')';
    return StepSummaryText(m_step, loop, MeasuredData ? MeasuredData->Units_text() : QString());
}

void TPIDdisplay::CopyStepResponse() {
    QGuiApplication::clipboard()->setText(StepResponseText());
}

void TPIDdisplay::refreshStepSummary() {
    // The first line names the loop, which the panel shows already.
    QString text = StepResponseText();
    text.remove(0, text.indexOf(u'\n') + 1);
    StepSummary->setText(text);
}

void TPIDdisplay::recordTrend() {
    if (!MeasuredData || m_holding)
        return;
    const double t = double(clock().monotonicMs()) / 1000.0;
    const double measured = MeasuredData->ProcessValue();
    // A set point that follows the live row moves all the time: no single step to measure.
    if (m_trendStarted && !Cascade && OperationalMode == ModeAutomatic &&
        SetPointTerm != m_trendSetPoint)
        m_step.start(t, measured, m_trendSetPoint, SetPointTerm);
    else
        m_step.add(t, measured);
    m_trendSetPoint = SetPointTerm;
    m_trendStarted = true;
    m_trend.add({t, SetPointTerm, measured, m_pid.PIDOutput});
    TrendView->dataChanged();
    if (TabbedNotebook1->currentWidget() == m_trendPage)
        refreshStepSummary();
}

} // namespace tessary

#include "sources/controller.h"

#include "rig/datasourcedef.h"
#include "sources/datalist.h"
#include "sources/pidmaths.h"
#include "sources/sourcefactory.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tessary {

namespace {

constexpr int FrameHeight = 50;

// Opens the panel on a double click of the frame or one of its labels.
class DoubleClickOpens : public QObject {
public:
    DoubleClickOpens(TKwControllerSource& source, QObject* parent)
        : QObject(parent), m_source(source) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_source.DButtonClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TKwControllerSource& m_source;
};

} // namespace

TKwControllerSource::TKwControllerSource(TKwDataList& owner) : TKwSource(owner) {
    FTypeOfApplication = List().Config().ProgramType;
    FkickingType = FTypeOfApplication == ClientApp ? timer_off : timer_on;
    FCanEditPIDproperties = FTypeOfApplication != ClientApp;
}

TKwControllerSource::~TKwControllerSource() = default;

void TKwControllerSource::RegisterParent(QWidget* DisplayParent,
                                         const TDataSource_Definition& Source) {
    TKwSource::RegisterParent(DisplayParent, Source);
    HideDisplay();
    Index = Config().Controller_Count;
    if (!DisplayParent)
        return;

    NameControl = MakeControl<QGroupBox>(DisplayParent);
    SetSourceFont(NameControl);
    NameControl->setTitle(QStringLiteral(" ") + Source.FShortLabelText + QStringLiteral(" - ") +
                          Source.FUnitsLabelText + QStringLiteral(" "));
    NameControl->setToolTip(QStringLiteral("Controller"));
    NameControl->setGeometry(Source.FMimicLabel_X_Pos, Source.FMimicLabel_Y_Pos,
                             Source.FMimic_Item_Width, FrameHeight);
    auto* opener = new DoubleClickOpens(*this, NameControl);
    NameControl->installEventFilter(opener);
    const int textHeight = NameControl->fontMetrics().height();
    const auto label = [&](const QString& text, int x, int y, int width) {
        auto* l = new QLabel(text, NameControl);
        SetSourceFont(l);
        l->setGeometry(x, y, width, textHeight);
        l->installEventFilter(opener);
        return l;
    };
    // The titles keep their whole text where the font is wider than the sheets assume.
    const int titleWidth =
        std::max(30, NameControl->fontMetrics().horizontalAdvance(QStringLiteral("Mode:")) + 2);
    const int valueX = std::max(38, 5 + titleWidth + 3);
    StatusTitle = label(QStringLiteral("Mode:"), 5, 16, titleWidth);
    StatusControl = label(QStringLiteral("Off"), valueX, 16, 40);
    StatusControl->setStyleSheet(QStringLiteral("color: black"));
    SetPointTitle = label(QStringLiteral("S/P:"), 5, 32, titleWidth);
    SetPointControl = label(QStringLiteral(" -"), valueX, 32, 35);
    NameControl->show();

    PIDButton = MakeControl<QPushButton>(DisplayParent);
    SetSourceFont(PIDButton);
    PIDButton->setText(Source.FShortLabelText);
    PIDButton->setToolTip(QStringLiteral("PID ") + QString::number(Index));
    PIDButton->setGeometry(Source.FMimicData_X_Pos, Source.FMimicData_Y_Pos, 40, 20);
    PIDButton->raise();
    PIDButton->show();
    connect(PIDButton, &QPushButton::clicked, this, [this] { DButtonClick(); });
}

void TKwControllerSource::AttachPanel(std::unique_ptr<TControllerPanel> panel) {
    PIDdisplay = std::move(panel);
    if (!PIDdisplay)
        return;
    SetHints(PIDdisplay->GetProcessVariableName(), PIDdisplay->GetControlVariableName());
    if (!FCanEditPIDproperties)
        PIDdisplay->LockSettings();
}

void TKwControllerSource::SetHints(const QString& measured, const QString& controlled) {
    const QString hint =
        QStringLiteral("Controls ") + measured + QStringLiteral(" using ") + controlled;
    if (NameControl)
        NameControl->setToolTip(hint);
    if (PIDButton)
        PIDButton->setToolTip(hint);
}

void TKwControllerSource::DButtonClick() {
    if (PIDdisplay)
        PIDdisplay->ShowPanel(true);
}

QString TKwControllerSource::GetProcessVariableName() const {
    return PIDdisplay ? PIDdisplay->GetProcessVariableName() : QString();
}

void TKwControllerSource::showStatus(const QString& mode, const QString& setPoint) {
    if (!StatusControl)
        return;
    if (StatusControl->text() != mode)
        StatusControl->setText(mode);
    if (SetPointControl->text() != setPoint)
        SetPointControl->setText(setPoint);
}

void TKwControllerSource::DataWrite() {
    if (!PIDdisplay)
        return;
    const TControllerPanel& loop = *PIDdisplay;
    const int mode = loop.Mode();
    const QString none = QStringLiteral(" -");
    if (loop.Holding())
        showStatus(QStringLiteral("Held"), none);
    else if (mode == 0)
        showStatus(QStringLiteral("Auto"), FixedText(loop.TheSetPoint(), 4, 1));
    else if (mode == 1)
        showStatus(QStringLiteral("Manual"), none);
    else
        showStatus(QStringLiteral("Off"), none);
    if (Source_Column == 0)
        return;
    WriteNumberAt(Source_Column, loop.ProportionalTerm());
    WriteNumberAt(Source_Column + 1, loop.IntegralTerm());
    WriteNumberAt(Source_Column + 2, loop.DerivativeTerm());
    WriteNumberAt(Source_Column + 3, loop.TheSetPoint());
    WriteNumberAt(Source_Column + 4, mode == 2 ? 0.0 : loop.TheOutput());
}

void registerControllerSources(TSourceFactory& f) {
    f.Register(CONTROLLER_DATASRC, TSourceFactory::Construct<TKwControllerSource>);
}

} // namespace tessary

#include "sources/digitalimages.h"

#include "iox/iox.h"
#include "platform/services/pathresolve.h"
#include "platform/services/rounding.h"
#include "rig/datasourcedef.h"
#include "sources/analogue.h"
#include "sources/datalist.h"
#include "sources/digital.h"
#include "sources/twolookimage.h"

#include <QBitmap>
#include <QFrame>
#include <QLabel>

namespace tessary {

TScadaRegisters& ScadaRegisters() {
    static TScadaRegisters registers;
    return registers;
}

QPixmap RigPicture(const TRigConfig& config, const QString& name) {
    QPixmap p;
    if (!name.isEmpty())
        p.load(resolveInFolder(folderWithSeparator(config.PathName),
                               QStringLiteral("config\\") + name));
    return p;
}

QPixmap TransparentPicture(const QPixmap& picture) {
    if (picture.isNull())
        return picture;
    QPixmap p = picture;
    const QColor key = picture.toImage().pixelColor(0, picture.height() - 1);
    p.setMask(
        QBitmap::fromImage(picture.toImage().createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    return p;
}

namespace {

int scadaAnalog(int channel) {
    const auto& a = ScadaRegisters().Analogs;
    return channel >= 0 && channel < int(a.size()) ? a[std::size_t(channel)] : 0;
}

bool scadaDigital(int channel) {
    const auto& d = ScadaRegisters().Digitals;
    return channel >= 0 && channel < int(d.size()) && d[std::size_t(channel)];
}

// A picture label: the picture at its top-left corner, clipped by the label, or scaled to
// it when `stretch`.
QLabel* pictureLabel(QLabel* label, const QPixmap& picture, bool stretch) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setScaledContents(stretch);
    label->setPixmap(picture);
    label->setAttribute(Qt::WA_TranslucentBackground);
    MarkAsImage(label);
    label->show();
    return label;
}

// The rectangle from the row's data position to its label position.
QRect rowRect(const TDataSource_Definition& Source) {
    return QRect(QPoint(Source.FMimicData_X_Pos, Source.FMimicData_Y_Pos),
                 QSize(Source.FMimicLabel_X_Pos - Source.FMimicData_X_Pos,
                       Source.FMimicLabel_Y_Pos - Source.FMimicData_Y_Pos));
}

} // namespace

// ---- Image 1: level bar ----

void TKwVarImage1Source::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    TKwSourceMeta::RegisterParent(DisplayParent, Source);
    HideDisplay();
    FChannel = Source.FIOX_Channel;
    Max = Source.FMimic_Item_Width;
    empty = Source.FInitialVal == 1;
    TotalTop = Source.FMimicData_Y_Pos;
    TotalHeight = Source.FMimicLabel_Y_Pos - TotalTop;
    if (!DisplayParent)
        return;
    panel = MakeControl<QFrame>(DisplayParent);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setBackgroundRole(QPalette::Button);
    panel->setAutoFillBackground(true);
    panel->setGeometry(rowRect(Source));
    const QPixmap picture = RigPicture(Config(), Source.FLongLabelText);
    Display = pictureLabel(new QLabel(panel), empty ? TransparentPicture(picture) : picture, false);
    Display->setGeometry(panel->rect());
    panel->show();
}

void TKwVarImage1Source::UpdateStep(int, double) {
    Change(this);
}

void TKwVarImage1Source::SetBarHeight(int h) {
    if (!panel)
        return;
    h = std::max(0, std::min(h, TotalHeight)); // a SCADA value beyond Max stays in the area
    panel->setGeometry(panel->x(), TotalTop + TotalHeight - h, panel->width(), h);
    Display->setGeometry(panel->rect());
}

void TKwVarImage1Source::Change(QObject*) {
    if (empty) {
        // The picture hangs from the top and shrinks as the reading rises.
        const int h =
            roundHalfEven((1.0 - Device().DataForChannel(FChannel) / 2048.0) * TotalHeight);
        if (panel) {
            panel->setGeometry(panel->x(), TotalTop, panel->width(), h);
            Display->setGeometry(panel->rect());
        }
        return;
    }
    if (Config().UsingSCADA) {
        SetBarHeight(roundHalfEven(double(scadaAnalog(FChannel)) / Max * TotalHeight));
        return;
    }
    SetBarHeight(
        std::max(0, roundHalfEven(Device().DataForChannel(FChannel) / 2048.0 * TotalHeight)));
}

// ---- Image 2: two level switches ----

void TKwVarImage2Source::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    TKwSource::RegisterParent(DisplayParent, Source);
    HideDisplay();
    FChannel1 = Source.FIOX_Channel;
    FChannel2 = Source.FIOX_Channel + 1;
    TotalTop = Source.FMimicData_Y_Pos;
    TotalHeight = Source.FMimicLabel_Y_Pos - TotalTop;
    if (!DisplayParent)
        return;
    Display = pictureLabel(MakeControl<QLabel>(DisplayParent),
                           RigPicture(Config(), Source.FLongLabelText), true);
    Display->setAttribute(Qt::WA_TranslucentBackground, false);
    const int h = roundHalfEven(TotalHeight / 2.0);
    Display->setGeometry(Source.FMimicData_X_Pos, TotalTop + TotalHeight - h,
                         Source.FMimicLabel_X_Pos - Source.FMimicData_X_Pos, h);
}

void TKwVarImage2Source::UpdateStep(int, double) {
    Change(this);
}

void TKwVarImage2Source::Change(QObject*) {
    if (Config().UsingSCADA) {
        Ch1Val = scadaDigital(FChannel1);
        Ch2Val = scadaDigital(FChannel2);
    } else {
        Ch1Val = LineIsOn(Device().DigitalInputs, FChannel1);
        Ch2Val = LineIsOn(Device().DigitalInputs, FChannel2);
    }
    int h = TotalHeight;
    if (Ch1Val && Ch2Val)
        h = roundHalfEven(TotalHeight * 0.1);
    else if (Ch1Val || Ch2Val)
        h = roundHalfEven(TotalHeight / 2.0);
    if (Display)
        Display->setGeometry(Display->x(), TotalTop + TotalHeight - h, Display->width(), h);
}

// ---- Image 3: two-state picture ----

void TKwVarImage3Source::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    TKwSource::RegisterParent(DisplayParent, Source);
    HideDisplay();
    FChannel = Source.FIOX_Channel;
    if (FChannel < 0) {
        output = true;
        FChannel = -FChannel;
    }
    if (!DisplayParent)
        return;
    Display = MakeControl<TTwoLookImage>(DisplayParent);
    Display->SetPicture(TransparentPicture(RigPicture(Config(), Source.FLongLabelText)));
    Display->setGeometry(rowRect(Source));
    Display->show();
}

void TKwVarImage3Source::UpdateStep(int, double) {
    Change(this);
}

void TKwVarImage3Source::Change(QObject*) {
    bool state = false;
    if (output) {
        state = roundHalfEven(NumberAt(FChannel)) == 1;
    } else {
        if (Config().Using_IOX)
            ChVal = LineIsOn(Device().DigitalInputs, FChannel);
        else if (Config().UsingSCADA)
            ChVal = scadaDigital(FChannel);
        state = ChVal;
    }
    if (Display)
        Display->SetCenter(state);
}

// ---- Image 4: sliding cover ----

void TKwVarImage4Source::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    TKwSourceMeta::RegisterParent(DisplayParent, Source);
    HideDisplay();
    FChannel = Source.FIOX_Channel;
    TotalHeight = Source.FMimicLabel_Y_Pos - Source.FMimicData_Y_Pos;
    Range = Source.FMimic_Item_Width;
    Vertical = Source.FInitialVal == 1;
    if (!DisplayParent)
        return;
    const QRect r = rowRect(Source);
    Display1 = pictureLabel(MakeControl<QLabel>(DisplayParent),
                            TransparentPicture(RigPicture(Config(), Source.FLongLabelText)), false);
    Display2 =
        pictureLabel(MakeControl<QLabel>(DisplayParent),
                     TransparentPicture(RigPicture(Config(), Source.FShortLabelText)), false);
    Display1->setGeometry(r);
    Display2->setGeometry(r);
    Display2->raise();
}

void TKwVarImage4Source::UpdateStep(int, double) {
    Change(this);
}

void TKwVarImage4Source::Change(QObject*) {
    const int b =
        std::max(0, roundHalfEven((2048 - Device().DataForChannel(FChannel)) / 2048.0 * Range));
    if (!Display1)
        return;
    const QRect cover = Display2->geometry();
    if (Vertical)
        Display1->setGeometry(cover.x(), cover.y() + b, cover.width(), cover.height() - b);
    else
        Display1->setGeometry(cover.x() + b, cover.y(), cover.width() - b, cover.height());
}

// ---- Image 5: scaled level bar ----

void TKwVarImage5Source::RegisterParent(QWidget* DisplayParent,
                                        const TDataSource_Definition& Source) {
    // Image 1's bar, but its picture is never made see-through.
    const bool hangs = Source.FInitialVal == 1;
    TKwVarImage1Source::RegisterParent(DisplayParent, Source);
    if (Display && hangs)
        Display->setPixmap(RigPicture(Config(), Source.FLongLabelText));
    scale = Source.FColumn != 0;
    column = Source.FColumn;
    const auto* input = List().Sources().FindFirst<TKwAnalogueInputSource>(FChannel);
    MaximumScale = input ? input->MaxProcValue() : 0.0;
}

void TKwVarImage5Source::Change(QObject*) {
    Scaling = scale ? MaximumScale / NumberAt(column) : 1.0;
    if (Config().UsingSCADA) {
        height = roundHalfEven(double(scadaAnalog(FChannel)) / Max * TotalHeight);
    } else {
        height = std::clamp(roundHalfEven((Device().DataForChannel(FChannel) * Scaling + 2048.0) /
                                          4096.0 * TotalHeight),
                            0, TotalHeight);
    }
    SetBarHeight(height);
}

} // namespace tessary

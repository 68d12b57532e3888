/*
 * Lets the user sort the graph's curves into hidden, primary-axis and secondary-axis lists and
 * choose the X column, drawing style, logarithmic axes and fit. Each list has a parallel vector of
 * positions in SeriesList, and the two must change together. The arrow buttons and the scale
 * button act on the graph at once, while the other choices reach it only in OKButtonClick, which
 * then rebuilds it. FillLists sets the graph's Configuring flag, and the OK and Cancel handlers
 * clear it.
 */
#include "logging/grphconf.h"

#include "logging/graph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary {

namespace {
// Extended selection lets one click on an arrow button move several curves.
QListWidget* seriesBox(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

QPushButton* arrow(const QString& text, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setToolTip(hint);
    return button;
}

// The factor in `box`, or `current` when it holds no number.
double factorFrom(const QLineEdit* box, double current) {
    bool ok = false;
    const double v = box->text().trimmed().toDouble(&ok);
    return ok ? v : current;
}
} // namespace

// The lists and boxes are created first, then laid out and connected, and filled last from the
// graph's state. The dialog keeps a reference to the graph, which must outlive it.
TGraphConfig::TGraphConfig(TGraphForm& graph, QWidget* parent)
    : QDialog(parent), AvailableList(seriesBox(this)), Y1List(seriesBox(this)),
      Y2List(seriesBox(this)), XList(new QListWidget(this)),
      ShowPoints(new QRadioButton(QStringLiteral("Show Points"), this)),
      ShowLines(new QRadioButton(QStringLiteral("Show Lines"), this)), XScale(new QLineEdit(this)),
      YScale(new QLineEdit(this)), LogX(new QCheckBox(QStringLiteral("Logarithmic X-Axis"), this)),
      LogY1(new QCheckBox(QStringLiteral("Logarithmic Primary Y-Axis"), this)),
      LogY2(new QCheckBox(QStringLiteral("Logarithmic Secondary Y-Axis"), this)),
      FitBox(new QComboBox(this)), m_graph(graph) {
    setWindowTitle(QStringLiteral("Graph Configuration"));
    const QString hide = QStringLiteral("Do not display the highlighted data");
    auto* toY1 = arrow(QStringLiteral(">"),
                       QStringLiteral("Display the highlighted data on the first y-axis"), this);
    auto* fromY1 = arrow(QStringLiteral("<"), hide, this);
    auto* toY2 = arrow(QStringLiteral(">"),
                       QStringLiteral("Display the highlighted data on the second y-axis"), this);
    auto* fromY2 = arrow(QStringLiteral("<"), hide, this);
    auto* sc = new QPushButton(QStringLiteral("Sc"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Available Series"), this), 0, 0);
    grid->addWidget(AvailableList, 1, 0, 4, 1);
    grid->addWidget(toY1, 1, 1);
    grid->addWidget(fromY1, 2, 1);
    grid->addWidget(toY2, 3, 1);
    grid->addWidget(fromY2, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Series on Primary Y-Axis"), this), 0, 2);
    grid->addWidget(Y1List, 1, 2, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Series on Secondary Y-Axis"), this), 3, 2);
    grid->addWidget(Y2List, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("X-Axis Content"), this), 5, 0);
    grid->addWidget(XList, 6, 0);
    // Both radio buttons have the dialog as parent, so Qt treats them as one exclusive group:
    // checking one unchecks the other.
    auto* style = new QVBoxLayout;
    style->addWidget(ShowPoints);
    style->addWidget(ShowLines);
    style->addWidget(new QLabel(QStringLiteral("X scale factor"), this));
    style->addWidget(XScale);
    style->addWidget(new QLabel(QStringLiteral("Y scale factor"), this));
    style->addWidget(YScale);
    style->addWidget(sc);
    grid->addLayout(style, 6, 2);
    auto* scales = new QGroupBox(QStringLiteral("Scales and Fit"), this);
    auto* scaleLayout = new QVBoxLayout(scales);
    for (QWidget* w : std::initializer_list<QWidget*>{LogX, LogY1, LogY2})
        scaleLayout->addWidget(w);
    auto* fitRow = new QHBoxLayout;
    fitRow->addWidget(new QLabel(QStringLiteral("Fitted Line"), scales));
    fitRow->addWidget(FitBox);
    scaleLayout->addLayout(fitRow);
    // The entries follow kFitKinds, whose order is that of the enum, so a row number is also the
    // FitKind value; Exponential is 3 in both. Setting and reading the choice rely on this.
    for (const FitKind k : kFitKinds)
        FitBox->addItem(fitKindName(k));
    FitBox->setToolTip(
        QStringLiteral("A least-squares line through every drawn curve, with its equation and "
                       "R² in the legend"));
    grid->addWidget(scales, 7, 0, 1, 3);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(toY1, &QPushButton::clicked, this, &TGraphConfig::ToY1Click);
    connect(toY2, &QPushButton::clicked, this, &TGraphConfig::ToY2Click);
    connect(fromY1, &QPushButton::clicked, this, &TGraphConfig::FromY1Click);
    connect(fromY2, &QPushButton::clicked, this, &TGraphConfig::FromY2Click);
    connect(sc, &QPushButton::clicked, this, &TGraphConfig::ScClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &TGraphConfig::OKButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &TGraphConfig::CancelButtonClick);
    // The help callback may be unset, in which case the button does nothing.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (m_graph.showHelp)
            m_graph.showHelp(QStringLiteral("Graph_Configuration"));
    });

    XScale->setText(QString::number(m_graph.FScalingXfactor));
    YScale->setText(QString::number(m_graph.FScalingYfactor));
    LogX->setChecked(m_graph.XAxis.Logarithmic);
    LogY1->setChecked(m_graph.YAxis.Logarithmic);
    LogY2->setChecked(m_graph.Y2Axis.Logarithmic);
    FitBox->setCurrentIndex(static_cast<int>(m_graph.Fit));
    FillLists();
}

// Rebuilds the lists from the graph. Every curve lands in exactly one of the three: `excluded` is
// tested first, so a hidden curve is listed as available whatever its axis.
void TGraphConfig::FillLists() {
    m_graph.Configuring = true;
    AvailableList->clear();
    Y1List->clear();
    Y2List->clear();
    // The vectors are emptied with their lists, because row n of a list must always be entry n of
    // its vector.
    AllPlotSeriesIndex.clear();
    Y1PlotSeriesIndex.clear();
    Y2PlotSeriesIndex.clear();
    const auto& series = m_graph.SeriesList;
    for (int i = 0; i < static_cast<int>(series.size()); ++i) {
        const TSeries_Line& s = series[static_cast<std::size_t>(i)];
        if (s.excluded) {
            AvailableList->addItem(s.Column_Label);
            AllPlotSeriesIndex.push_back(i);
        } else if (s.Second_Y_axis) {
            Y2List->addItem(s.Column_Label);
            Y2PlotSeriesIndex.push_back(i);
        } else {
            Y1List->addItem(s.Column_Label);
            Y1PlotSeriesIndex.push_back(i);
        }
    }
    // The first curve speaks for all, since OKButtonClick and LoadFormat give every curve the same
    // pair of flags. If both are set, ShowLines is checked last and wins.
    if (!series.empty()) {
        ShowPoints->setChecked(series.front().Show_points);
        ShowLines->setChecked(series.front().Show_Lines);
    }
    XList->clear();
    // Remembers the column number, not the row. If no entry has that column, no row is selected
    // here and the number is kept.
    XAxisChoice = m_graph.XAxisChoice;
    for (const TSeries_Line& x : m_graph.XAxisList) {
        XList->addItem(x.Column_Label);
        if (x.column == XAxisChoice)
            XList->setCurrentRow(XList->count() - 1);
    }
}

void TGraphConfig::move(QListWidget* from, std::vector<int>& fromIndex, QListWidget* to,
                        std::vector<int>& toIndex, bool excluded, bool secondAxis) {
    // Top to bottom, so the moved rows keep their order in the target list.
    for (int row = 0; row < from->count();) {
        // The row advances only past unselected entries, because removing one pulls the next up
        // into its place. With A and C selected of A, B, C: A goes at row 0, B is passed there,
        // and C goes at row 1.
        if (!from->item(row)->isSelected()) {
            ++row;
            continue;
        }
        // Read before the erase below, after which this row of the vector belongs to the next
        // curve.
        const int index = fromIndex[static_cast<std::size_t>(row)];
        m_graph.SeriesList[static_cast<std::size_t>(index)].excluded = excluded;
        m_graph.PlaceOnAxis(index, secondAxis);
        to->addItem(from->item(row)->text());
        toIndex.push_back(index);
        // takeItem hands the item over to the caller, so it has to be deleted here, after its text
        // has been copied to the target list.
        delete from->takeItem(row);
        fromIndex.erase(fromIndex.begin() + row);
    }
}

void TGraphConfig::ToY1Click() {
    move(AvailableList, AllPlotSeriesIndex, Y1List, Y1PlotSeriesIndex, false, false);
}

void TGraphConfig::ToY2Click() {
    move(AvailableList, AllPlotSeriesIndex, Y2List, Y2PlotSeriesIndex, false, true);
}

void TGraphConfig::FromY1Click() {
    move(Y1List, Y1PlotSeriesIndex, AvailableList, AllPlotSeriesIndex, true, false);
}

// Passes false for the second axis, so a curve hidden from the secondary list is placed back on
// the primary axis.
void TGraphConfig::FromY2Click() {
    move(Y2List, Y2PlotSeriesIndex, AvailableList, AllPlotSeriesIndex, true, false);
}

// The Y factor comes first in the call. A box without a number keeps the current factor, and the
// boxes are read only here, not by OKButtonClick.
void TGraphConfig::ScClick() {
    m_graph.RescaleAxis(factorFrom(YScale, m_graph.FScalingYfactor),
                        factorFrom(XScale, m_graph.FScalingXfactor));
}

// Copies the remaining choices into the graph; the curves' placement is already there, set by
// move().
void TGraphConfig::OKButtonClick() {
    m_graph.PlotLines = ShowLines->isChecked();
    m_graph.PlotPoints = ShowPoints->isChecked();
    for (TSeries_Line& s : m_graph.SeriesList) {
        s.Show_Lines = m_graph.PlotLines;
        s.Show_points = m_graph.PlotPoints;
    }
    // XList has one row per XAxisList entry, in the same order. With no current row (-1) the
    // column remembered by FillLists stays.
    const int row = XList->currentRow();
    if (row >= 0 && row < static_cast<int>(m_graph.XAxisList.size()))
        XAxisChoice = m_graph.XAxisList[static_cast<std::size_t>(row)].column;
    m_graph.XAxisChoice = XAxisChoice;
    // The X axis takes the number format of its new column, or the automatic format when the
    // column has none.
    const QString format = m_graph.columnFormat(XAxisChoice);
    m_graph.XAxis.format = format.isEmpty() ? QString::fromUtf16(kAutoFormat) : format;
    m_graph.XAxis.Logarithmic = LogX->isChecked();
    m_graph.YAxis.Logarithmic = LogY1->isChecked();
    m_graph.Y2Axis.Logarithmic = LogY2->isChecked();
    // An empty selection is -1 and becomes 0, which is FitKind::None.
    m_graph.Fit = static_cast<FitKind>(std::max(FitBox->currentIndex(), 0));
    // Cleared before Rebuild, so the graph is redrawn with configuring already over.
    m_graph.Configuring = false;
    m_graph.Rebuild();
    accept();
}

// Ends configuring without rebuilding; curves already moved and factors already applied stay as
// they are.
void TGraphConfig::CancelButtonClick() {
    m_graph.Configuring = false;
    reject();
}

} // namespace tessary

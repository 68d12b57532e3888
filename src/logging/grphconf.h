#pragma once
// TGraphConfig: which curves the graph draws, on which Y axis, against which X column, as
// lines or points, the global scale factors, logarithmic axes and the fitted line. Edits the
// graph's curve list in place.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace tessary {

class TGraphForm;

class TGraphConfig : public QDialog {
    Q_OBJECT
public:
    explicit TGraphConfig(TGraphForm& graph, QWidget* parent = nullptr);

    // Rows of the three lists: positions in the graph's SeriesList.
    std::vector<int> AllPlotSeriesIndex, Y1PlotSeriesIndex, Y2PlotSeriesIndex;
    int XAxisChoice = 0;

    QListWidget* AvailableList;
    QListWidget* Y1List;
    QListWidget* Y2List;
    QListWidget* XList;
    QRadioButton* ShowPoints;
    QRadioButton* ShowLines;
    QLineEdit* XScale;
    QLineEdit* YScale;
    QCheckBox* LogX;
    QCheckBox* LogY1;
    QCheckBox* LogY2;
    QComboBox* FitBox; // entries in FitKind order

    void FillLists();
    void ToY1Click();
    void ToY2Click();
    void FromY1Click();
    void FromY2Click();
    void ScClick();
    void OKButtonClick();
    void CancelButtonClick();

private:
    // Moves the highlighted rows of `from` to the end of `to`, setting each curve's
    // placement.
    void move(QListWidget* from, std::vector<int>& fromIndex, QListWidget* to,
              std::vector<int>& toIndex, bool excluded, bool secondAxis);

    TGraphForm& m_graph;
};

} // namespace tessary

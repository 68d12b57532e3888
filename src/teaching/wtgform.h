#pragma once
// TWalkThroughGroupForm: the "Presentation" window. The chapter index on the left, the
// slide filling the rest; "More" opens the step's help topic, "Next" waits for the step's
// question, "Previous" always goes back.

#include "teaching/walkthrough.h"

#include <QLabel>
#include <QWidget>
#include <functional>

class QCheckBox;
class QFrame;

namespace tessary {

class RigRegistry;

// A label that acts as a link: a hand cursor, a click or Enter/Space with the focus.
class TLinkLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent);
Q_SIGNALS:
    void pressed();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The slide: the picture centred and scaled to the area, keeping its shape.
class TSlideView final : public QWidget {
    Q_OBJECT
public:
    explicit TSlideView(QWidget* parent);
    void setSlide(const QPixmap& picture, const QString& missing);
    const QPixmap& slide() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap FPicture;
    QString FMissing;
};

class TWalkThroughGroupForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int IndexLinks = 8;

    // `registry`: where "Show Presentation" is kept (may be null).
    TWalkThroughGroupForm(TWalkThroughGroup model, RigRegistry* registry,
                          QWidget* parent = nullptr);

    // Asks a question; true when answered correctly.
    std::function<bool(int question)> askQuestion;
    // Opens help topic `topic` of `helpFile` (TRigConfig::ExecuteMore).
    std::function<void(const QString& helpFile, const QString& topic)> executeMore;

    const TWalkThroughGroup& Model() const { return wtgroup; }
    int ChapterNo() const { return FChapterNo; }
    QString ChapterTitle() const;
    int SlideNumber() const;    // from 1; 0 without chapters
    int NumberOfSlides() const; // of the current chapter
    bool ShowAtStartup() const;

    void NextButtonClick();
    void PrevButtonClick();
    void MoreInfoButtonClick();
    void GotoChapter(int k); // 1-based link number
    // Makes the first chapter with a question still to answer current; false when none.
    bool AskNextQuestion();
    // The window's picture: on the clipboard, or printed.
    void Copy();
    void PrintForm();

    TLinkLabel* Index(int k) const { return FIndex.value(k - 1); } // 1-based
    TLinkLabel* MoreInfo;
    TLinkLabel* Prev;
    TLinkLabel* Next;
    QCheckBox* CheckBox1;
    TSlideView* Image1;

Q_SIGNALS:
    // The chapter or the step shown changed (the main window's status bar follows).
    void slideChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddButtons();
    void DisplayCurrent();
    void UpdateMoves();
    void paintLinks();

    TWalkThroughGroup wtgroup;
    RigRegistry* FRegistry;
    int FChapterNo = 0;
    QColor FTextColour, FLinkColour;
    QFrame* Panel1;
    QLabel* FEmpty;
    QList<TLinkLabel*> FIndex;
    TLinkLabel* FPressed = nullptr;
};

} // namespace tessary

// The COM port chooser, alone and as the prompt of a port opened with number 0.

#include "app/ui/portprompt.h"
#include "platform/serial/comport.h"
#include "pty_pair.h"
#include "test_ui_support.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tessary;

namespace {

class PortPromptTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(first.ok() && second.ok());
        qputenv("TESSARY_PORTS",
                test::onlyPorts({{5, first.slavePath()}, {9, second.slavePath()}}));
    }
    void TearDown() override {
        setPortPrompt({});
        qunsetenv("TESSARY_PORTS");
    }

    // Answers the next modal prompt: selects `row` (-1: none) and presses OK or Cancel.
    static void answerPrompt(int row, bool ok) {
        QTimer::singleShot(0, [row, ok] {
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }, 5000));
            auto* dialog = qobject_cast<TPortPromptDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (row < 0)
                dialog->Ports->clearSelection();
            else
                dialog->Ports->setCurrentRow(row);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    test::PtyPair first, second;
};

TEST_F(PortPromptTest, ListsTheNumbersWithTheirDevicesAndReturnsTheSelectedOne) {
    TPortPromptDlg dialog({5, 9});
    ASSERT_EQ(dialog.Ports->count(), 2);
    EXPECT_TRUE(dialog.Ports->item(0)->text().startsWith(QStringLiteral("COM5")));
    EXPECT_TRUE(dialog.Ports->item(1)->text().contains(second.slavePath()));
    EXPECT_EQ(dialog.chosenPort(), 5); // the first is preselected
    dialog.Ports->setCurrentRow(1);
    EXPECT_EQ(dialog.chosenPort(), 9);
    dialog.Ports->clearSelection();
    EXPECT_EQ(dialog.chosenPort(), 0);
    EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(PortPromptTest, OpeningWithNumberZeroAsksAndOpensTheChosenPort) {
    installPortPrompt();
    TApdComPort port;
    port.PromptForPort = true;

    answerPrompt(1, false);
    auto error = port.Open();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, PortOpenError::Kind::NoPortSelected);

    answerPrompt(1, true);
    EXPECT_EQ(port.Open(), std::nullopt);
    EXPECT_EQ(port.ComNumber, 9);
    EXPECT_TRUE(port.isOpen());
}

} // namespace

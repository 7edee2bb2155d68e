// The keyboard: the main window's Tab stops, and the arrow keys and Tab stops of option groups.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "support/battledocuments.h"
#include "support/programfolder.h"
#include "support/scriptedserver.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Three option buttons in a container of their own, between two buttons.
struct OptionGroupWindow {
    // Creation order matters here: before, group and after are made in that order, and Qt's
    // default focus order follows it. The geometry only keeps them from overlapping: the tops come
    // out at 10, 100 and 190 with a height of 80 each, and the option buttons sit at 0, 25 and 50
    // inside the group.
    OptionGroupWindow()
    {
        const QList<QWidget *> inOrder{before, group, after};
        for (qsizetype i = 0; i < inOrder.size(); ++i)
            inOrder[i]->setGeometry(10, 10 + int(i) * 90, 120, 80);
        // focused() reports object names, so each control that can appear in an expected list is
        // named after its own text. The container is left unnamed.
        const QList<QAbstractButton *> named{before, first, second, third, after};
        for (QAbstractButton *button : named)
            button->setObjectName(button->text());
        for (qsizetype i = 0; i < options.size(); ++i)
            options[i]->setGeometry(0, int(i) * 25, 120, 25);
        window.resize(140, 290);
    }
    // Declared first because the members below are built as its children, in declaration order. It
    // also deletes them, so the raw pointers own nothing.
    QWidget window;
    QPushButton *before = new QPushButton(QStringLiteral("before"), &window);
    QWidget *group = new QWidget(&window);
    OptionButton *first = new OptionButton(QStringLiteral("first"), group);
    OptionButton *second = new OptionButton(QStringLiteral("second"), group);
    OptionButton *third = new OptionButton(QStringLiteral("third"), group);
    // The "selected" column of optionGroupStops_data is an index into this list: 0 is the first, 2
    // the third.
    QList<OptionButton *> options{first, second, third};
    QPushButton *after = new QPushButton(QStringLiteral("after"), &window);
};

} // namespace

// QtTest calls init and cleanup around each test function and each data row, so a choice or a
// focus left by one row never reaches the next.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tabStops_data();
    void tabStops();
    void xwAllianceIsReachedWithTheArrowKeys();
    void reactivatingTheWindowKeepsTheStops();
    void optionGroupStops_data();
    void optionGroupStops();

private:
    bool receiveTheDocument();
    // Gives the object name of the widget with the focus, or "(none)", so that a failed comparison
    // prints something readable.
    QString focused() const;
    // The focus after each of `presses` Tab (or Shift+Tab) presses.
    QStringList focusAfterTabs(qsizetype presses, bool backwards) const;

    // The window is given the folder's path and the server's address, so both must outlive it.
    // Declared in this order, they would also be destroyed in the right one, window first.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<frmMain> m_window;
};

void TestKeyboard::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_server = std::make_unique<ScriptedServer>();
    // Built last, since its setup is read from the folder and the server.
    m_window = std::make_unique<frmMain>(
        MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting(m_server->setting())});
    m_window->Form_Load();
    m_window->show();
    // Without an active window QApplication::focusWidget() is null, and the key presses in the
    // tests would have no widget to go to.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Once the request is in, the window waits for its answer, and receiveTheDocument can send it
    // at any later moment.
    QVERIFY(m_server->waitForRequest());
}

void TestKeyboard::cleanup()
{
    // The reverse of init: the window goes while its server and folder still exist.
    m_window.reset();
    m_server.reset();
    m_folder.reset();
}

bool TestKeyboard::receiveTheDocument()
{
    // The list becoming enabled is the sign that the reply was taken in. qWaitFor handles events
    // meanwhile and gives false if its time runs out, which fails the caller's QVERIFY.
    m_server->send(sampleReply());
    return QTest::qWaitFor([this] { return m_window->lstBatNum->isEnabled(); });
}

QString TestKeyboard::focused() const
{
    const QWidget *widget = QApplication::focusWidget();
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

QStringList TestKeyboard::focusAfterTabs(qsizetype presses, bool backwards) const
{
    QStringList seen;
    // The focus widget is looked up again for each press, as the press before has moved it. The
    // name is noted after the press, so the starting widget is not in the result.
    for (qsizetype i = 0; i < presses; ++i) {
        // Qt delivers Shift+Tab as the key Backtab with the Shift modifier, not as Tab with Shift.
        if (backwards)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << focused();
    }
    return seen;
}

void TestKeyboard::tabStops_data()
{
    QTest::addColumn<bool>("documentArrived");
    QTest::addColumn<int>("divisionSteps"); // Down presses from the first focus before tabbing
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("focusAfterEachPress");
    // Each row starts on the selected division and goes once round the window until it is back
    // there, here in 8 presses. The battle list is disabled until the document arrives, so Tab
    // passes over it.
    QTest::newRow("before the document")
        << false << 0 << false
        << QStringList{"optTF", "cmdQuit", "cmdInstall", "cmdOptions", "txtInstallLocation", "picBInfo",
                       "cmdAbout", "optBTypeHN"};
    // The enabled list adds one stop between the platform options and "Quit", which makes 9
    // presses.
    QTest::newRow("after the document")
        << true << 0 << false
        << QStringList{"optTF", "lstBatNum", "cmdQuit", "cmdInstall", "cmdOptions", "txtInstallLocation",
                       "picBInfo", "cmdAbout", "optBTypeHN"};
    QTest::newRow("before the document, Shift+Tab")
        << false << 0 << true
        << QStringList{"cmdAbout", "picBInfo", "txtInstallLocation", "cmdOptions", "cmdInstall", "cmdQuit",
                       "optTF", "optBTypeHN"};
    QTest::newRow("after the document, Shift+Tab")
        << true << 0 << true
        << QStringList{"cmdAbout", "picBInfo", "txtInstallLocation", "cmdOptions", "cmdInstall", "cmdQuit",
                       "lstBatNum", "optTF", "optBTypeHN"};
    // One Down press moves focus and choice from HN to UM, so the round ends at UM instead of HN.
    QTest::newRow("UM selected: the stop is UM")
        << false << 1 << false
        << QStringList{"optTF", "cmdQuit", "cmdInstall", "cmdOptions", "txtInstallLocation", "picBInfo",
                       "cmdAbout", "optBTypeUM"};
    // SOLM's own place in the focus order lies after "Options".
    QTest::newRow("SOLM selected: the stop moves to SOLM's place")
        << true << 3 << false
        << QStringList{"txtInstallLocation", "picBInfo", "cmdAbout", "optTF", "lstBatNum", "cmdQuit",
                       "cmdInstall", "cmdOptions", "optBTypeSOLM"};
}

void TestKeyboard::tabStops()
{
    QFETCH(bool, documentArrived);
    QFETCH(int, divisionSteps);
    QFETCH(bool, backwards);
    QFETCH(QStringList, focusAfterEachPress);
    // The starting point on which the expected lists rest.
    QCOMPARE(focused(), QStringLiteral("optBTypeHN"));
    if (documentArrived)
        QVERIFY(receiveTheDocument());
    for (int i = 0; i < divisionSteps; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // In the order the Down key walks them, so that the number of presses is also the index: 0
    // gives HN, 3 gives SOLM. A row must not ask for more than 3.
    const QList<OptionButton *> divisions{m_window->optBTypeHN, m_window->optBTypeUM, m_window->optBTypeFRS,
                                          m_window->optBTypeSOLM};
    OptionButton *const selected = divisions[divisionSteps];
    QCOMPARE(QApplication::focusWidget(), selected);
    QVERIFY(selected->isChecked());

    // The number of presses comes from the expected list, so a row may be as long as it needs to
    // be.
    QCOMPARE(focusAfterTabs(focusAfterEachPress.size(), backwards), focusAfterEachPress);
    // Passing through the groups chose nothing.
    QVERIFY(selected->isChecked());
    QVERIFY(m_window->optTF->isChecked());
    QVERIFY(!m_window->optXWA->isChecked());
}

void TestKeyboard::xwAllianceIsReachedWithTheArrowKeys()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("optTF"));
    // Here focus and choice part: "XW Alliance" gets the focus, but "Tie Fighter" stays the
    // selected one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focused(), QStringLiteral("optXWA"));
    QVERIFY(m_window->optTF->isChecked());
    QVERIFY(!m_window->optXWA->isChecked());
    // Having had the focus does not make it a stop: Tab goes on in the
    // focus order, to "Tie Fighter", and from there past the group.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("optTF"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("cmdQuit"));
    // Backwards from "Quit" the next stop is "Tie Fighter", since the list is still disabled: this
    // test never sends the document.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), QStringLiteral("optTF"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(focused(), QStringLiteral("optTF")); // the top of the group
    QVERIFY(m_window->optTF->isChecked());
}

void TestKeyboard::reactivatingTheWindowKeepsTheStops()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focused(), QStringLiteral("optXWA"));
    // The focus comes back to "XW Alliance" when the window is active again.
    QWidget other;
    // Another active window takes the focus away from the main window, as switching programs
    // would.
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(focused(), QStringLiteral("optXWA"));
    QVERIFY(m_window->optTF->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("optTF"));
    // "XW Alliance" lies between the divisions and "Tie Fighter" in the focus order, so going back
    // past it shows that it has not become a stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), QStringLiteral("optBTypeHN"));
}

void TestKeyboard::optionGroupStops_data()
{
    QTest::addColumn<int>("selected"); // -1 for none
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("focusAfterEachPress");
    // Entering the group selects the button entered, which stays its only stop.
    QTest::newRow("nothing selected: Tab enters at the first")
        << -1 << false << QStringList{"first", "after", "before", "first"};
    // Starting at "before", Shift+Tab wraps round to "after", then enters at the third and selects
    // it. The second round, "before", "after", "third", finds the same stop.
    QTest::newRow("nothing selected: Shift+Tab enters at the last")
        << -1 << true << QStringList{"after", "third", "before", "after", "third"};
    QTest::newRow("second selected: the stop is the second")
        << 1 << false << QStringList{"second", "after", "before", "second"};
    QTest::newRow("second selected, Shift+Tab")
        << 1 << true << QStringList{"after", "second", "before"};
}

void TestKeyboard::optionGroupStops()
{
    // Uses a small window of its own, so that the option buttons are tested without the main
    // window's rules.
    QFETCH(int, selected);
    QFETCH(bool, backwards);
    QFETCH(QStringList, focusAfterEachPress);
    OptionGroupWindow fixture;
    if (selected >= 0)
        fixture.options[selected]->setChecked(true);
    // The main window from init is open as well, so the fixture has to be made active before it
    // can hold the focus.
    fixture.window.show();
    fixture.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
    // Set outright, so that each row starts from the same button whatever the activation chose.
    fixture.before->setFocus(Qt::OtherFocusReason);
    QCOMPARE(focused(), QStringLiteral("before"));

    QCOMPARE(focusAfterTabs(focusAfterEachPress.size(), backwards), focusAfterEachPress);
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

/*
 * Drives the options window with synthetic keys and clicks and checks what it shows, what it
 * refuses and which delay it leaves in modStuff::tickerDelay. QtTest runs init() and cleanup()
 * around every test function and data row, so each run starts with a new settings folder and main
 * window. openOptions() then reaches the options window through the main window's own click
 * handler. Keyboard focus matters throughout: leaving the delay box may correct its text, and OK
 * reads the text after that. The delay is a global that outlives the windows, so init() sets it to
 * a known value once start-up is over.
 */
#include "app/frmmain.h"
#include "app/frmoptions.h"
#include "common/modstuff.h"
#include "support/messageboxcatch.h"
#include "support/programfolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Port 1 on the loopback address keeps start-up from contacting a machine elsewhere; nothing here
// depends on a battle list arriving.
const BattleServer NoServer = BattleServer::fromSetting(QStringLiteral("127.0.0.1:1"));

// Where Tab goes from a control: the next one in the chain that takes it.
QWidget *tabFrom(QWidget *widget)
{
    // Steps at least once, so the starting widget is returned only after a full circle. Qt's focus
    // chain also holds widgets that take no focus, such as labels or the window itself, hence the
    // skipping. Only the focus policy is looked at, not whether the widget is enabled.
    do
        widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    return widget;
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designState();
    void okStoresTheDelay_data();
    void okStoresTheDelay();
    void enterCorrectsBeforeOkReads();
    void enterWithAnUnstorableDelay();
    void checkBoxEnablesTheDelayBox();
    void okHidesAndKeepsTheState();
    void closeBoxDiscardsTheState();
    void focusLeavingTheWindowIsNoFocusChange_data();
    void focusLeavingTheWindowIsNoFocusChange();

private:
    frmOptions *openOptions();

    ProgramFolder *m_folder = nullptr;
    frmMain *m_window = nullptr;
};

void TestOptions::init()
{
    // The fourth line is the delay. With 0 there the window opens in its design state, checked and
    // showing 600, which designState() relies on.
    m_folder = new ProgramFolder(QByteArray("a\r\nb\r\nTF\r\n 0 \r\n"));
    m_window = new frmMain({m_folder->appDir(), NoServer});
    m_window->Form_Load();
    m_window->show();
    // Has to follow start-up, which takes the delay from the config file and would overwrite this
    // value.
    modStuff::tickerDelay = 77; // a value no row stores, to see what OK changed
}

void TestOptions::cleanup()
{
    // The window goes first because it was given the folder's path and may still use it while it
    // is torn down.
    delete m_window;
    delete m_folder;
}

frmOptions *TestOptions::openOptions()
{
    m_window->cmdOptions_Click();
    frmOptions *options = m_window->options;
    options->activateWindow();
    // QApplication::focusWidget() is null while none of the program's windows is active, so the
    // focus checks need this wait. A null result tells the caller that activation failed; callers
    // test it with QVERIFY, which cannot be used here because it returns without a value.
    if (!QTest::qWaitForWindowActive(options))
        return nullptr;
    return options;
}

void TestOptions::designState()
{
    frmOptions *options = openOptions();
    QVERIFY(options);
    QCOMPARE(options->windowTitle(), QStringLiteral("Options"));
    QCOMPARE(options->size(), QSize(119, 74));
    QVERIFY(options->chkTickerType->isChecked());
    QCOMPARE(options->chkTickerType->text(), QStringLiteral("Ticker Type"));
    QCOMPARE(options->txtDelay->text(), QStringLiteral("600"));
    QCOMPARE(options->txtDelay->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(options->txtDelay->font().pointSizeF(), 9.0);
    QCOMPARE(options->chkTickerType->palette().color(QPalette::WindowText), QColor(224, 224, 224));
    QCOMPARE(options->palette().color(QPalette::Window), QColor(Qt::black));
    // Focus starts on OK, and the next three checks follow Tab through a closed circle: OK, check
    // box, delay box, OK again.
    QCOMPARE(QApplication::focusWidget(), options->cmdOK);
    QCOMPARE(tabFrom(options->cmdOK), options->chkTickerType);
    QCOMPARE(tabFrom(options->chkTickerType), options->txtDelay);
    QCOMPARE(tabFrom(options->txtDelay), options->cmdOK);
    QVERIFY(!options->isModal());
    QVERIFY(m_window->isEnabled());
}

// Two rules meet in these rows. Leaving the box replaces text with "1" when it starts with no
// number or with one below 1. OK then demands that the whole text be a number, rounds it and
// refuses anything above 32767.
void TestOptions::okStoresTheDelay_data()
{
    QTest::addColumn<bool>("uncheck");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("corrected"); // the text once the focus has left the box
    QTest::addColumn<int>("stored");        // -1: OK refuses and the window stays open
    QTest::addColumn<QString>("why");       // what the refusal's message box says
    QTest::newRow("600") << false << "600" << "600" << 600 << "";
    QTest::newRow("zero") << false << "0" << "1" << 1 << "";
    QTest::newRow("negative") << false << "-3" << "1" << 1 << "";
    QTest::newRow("letters") << false << "abc" << "1" << 1 << "";
    QTest::newRow("nothing") << false << "" << "1" << 1 << "";
    // The correction comes before any rounding: 0.5 is below 1, so the text becomes "1", where
    // rounding half to even would have given 0.
    QTest::newRow("half") << false << "0.5" << "1" << 1 << "";
    // The text is 1 or more and stays as typed; only the stored value is rounded, with halves
    // going to the even neighbour, so 2.5 gives 2.
    QTest::newRow("2.5 to even") << false << "2.5" << "2.5" << 2 << "";
    QTest::newRow("blanks around") << false << " 12 " << " 12 " << 12 << "";
    QTest::newRow("trailing point") << false << "5." << "5." << 5 << "";
    QTest::newRow("leading point, exponent") << false << ".5e1" << ".5e1" << 5 << "";
    QTest::newRow("leading point below 1") << false << ".5" << "1" << 1 << "";
    QTest::newRow("the largest") << false << "32767" << "32767" << 32767 << "";
    // The limit applies to the rounded value: 32767.4 becomes 32767 and is stored, while 32767.5
    // further down becomes 32768 and is refused.
    QTest::newRow("rounds to the largest") << false << "32767.4" << "32767.4" << 32767 << "";
    const QString advice = QStringLiteral("\n\nType a whole number from 1 to 32767, the largest delay.");
    QTest::newRow("number then letters refused")
        << false << "12abc" << "12abc" << -1 << "The ticker delay \"12abc\" is not a number." + advice;
    // The leading 1 is not below 1, so leaving the box keeps the text, unlike "abc", and OK is the
    // one to object.
    QTest::newRow("leading 1 then letters kept, refused")
        << false << "1abc" << "1abc" << -1 << "The ticker delay \"1abc\" is not a number." + advice;
    QTest::newRow("inner blank refused")
        << false << "6 00" << "6 00" << -1 << "The ticker delay \"6 00\" is not a number." + advice;
    QTest::newRow("one past the largest refused")
        << false << "32768" << "32768" << -1 << "The ticker delay \"32768\" is too large." + advice;
    QTest::newRow("rounds past the largest, refused")
        << false << "32767.5" << "32767.5" << -1 << "The ticker delay \"32767.5\" is too large." + advice;
    QTest::newRow("past 16 bits refused")
        << false << "40000" << "40000" << -1 << "The ticker delay \"40000\" is too large." + advice;
    QTest::newRow("exponent past the largest refused")
        << false << "1e5" << "1e5" << -1 << "The ticker delay \"1e5\" is too large." + advice;
    // The message quotes the first 40 characters and counts the others: 45 typed, 40 quoted, 5
    // more.
    QTest::newRow("long text quoted in part")
        << false << QString(45, u'7') << QString(45, u'7') << -1
        << "The ticker delay \"" + QString(40, u'7') + "\" (and 5 more characters) is too large." + advice;
    // The box's 250 is neither stored nor changed: an unchecked box means a delay of 1.
    QTest::newRow("unchecked stores 1 whatever the text") << true << "250" << "250" << 1 << "";
}

void TestOptions::okStoresTheDelay()
{
    QFETCH(bool, uncheck);
    QFETCH(QString, typed);
    QFETCH(QString, corrected);
    QFETCH(int, stored);
    QFETCH(QString, why);
    frmOptions *options = openOptions();
    QVERIFY(options);
    options->txtDelay->setFocus(Qt::MouseFocusReason);
    options->txtDelay->selectAll();
    // Clears the box by itself, since the row with no text types nothing that would replace the
    // selection.
    QTest::keyClick(options->txtDelay, Qt::Key_Backspace);
    QTest::keyClicks(options->txtDelay, typed);
    if (uncheck)
        QTest::mouseClick(options->chkTickerType, Qt::LeftButton);
    // The press moves the focus to OK before the click is handled.
    MessageBoxCatch boxes;
    // The catcher already exists at this point, because a refusal opens its message box during
    // this very click.
    QTest::mouseClick(options->cmdOK, Qt::LeftButton);
    QCOMPARE(options->txtDelay->text(), corrected);
    if (stored < 0) {
        QCOMPARE(boxes.seen().size(), 1);
        const MessageBoxCatch::Seen &box = boxes.seen().first();
        QCOMPARE(box.text, why);
        QCOMPARE(box.title, QStringLiteral("Options"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.parent.data(), options);
        // Still the value from init(), so a refusal writes nothing.
        QCOMPARE(int(modStuff::tickerDelay), 77);
        QVERIFY(options->isVisible());
        // The window is active again once the box has gone.
        QTRY_COMPARE(QApplication::focusWidget(), options->txtDelay);
        // The refused text is left selected, ready to be typed over.
        QCOMPARE(options->txtDelay->selectedText(), corrected);
    } else {
        QVERIFY(boxes.seen().isEmpty());
        QCOMPARE(int(modStuff::tickerDelay), stored);
        QVERIFY(!options->isVisible());
    }
}

// Return triggers OK without a mouse press that would move the focus first. The correction must
// still come before the delay is read, or OK would meet -7 instead of 1.
void TestOptions::enterCorrectsBeforeOkReads()
{
    frmOptions *options = openOptions();
    QVERIFY(options);
    options->txtDelay->setFocus(Qt::MouseFocusReason);
    options->txtDelay->selectAll();
    QTest::keyClicks(options->txtDelay, QStringLiteral("-7"));
    QTest::keyClick(options->txtDelay, Qt::Key_Return);
    QCOMPARE(options->txtDelay->text(), QStringLiteral("1"));
    QCOMPARE(int(modStuff::tickerDelay), 1);
    QVERIFY(!options->isVisible());
}

// A refusal must leave the window usable: 99999 is turned down, the focus comes back to the box,
// and a second attempt with 250 goes through without reopening anything.
void TestOptions::enterWithAnUnstorableDelay()
{
    frmOptions *options = openOptions();
    QVERIFY(options);
    options->txtDelay->setFocus(Qt::MouseFocusReason);
    options->txtDelay->selectAll();
    QTest::keyClicks(options->txtDelay, QStringLiteral("99999"));
    MessageBoxCatch boxes;
    QTest::keyClick(options->txtDelay, Qt::Key_Return);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen().first().text, QStringLiteral("The ticker delay \"99999\" is too large.\n\n"
                                                       "Type a whole number from 1 to 32767, the largest delay."));
    QVERIFY(options->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), options->txtDelay);
    QCOMPARE(options->txtDelay->selectedText(), QStringLiteral("99999"));
    // Typing replaces the selected text, and OK then stores it.
    QTest::keyClicks(options->txtDelay, QStringLiteral("250"));
    QTest::keyClick(options->txtDelay, Qt::Key_Return);
    // Still the one box from the first attempt, so the second Return raised no new one.
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(int(modStuff::tickerDelay), 250);
    QVERIFY(!options->isVisible());
}

// Switching the check box off and on disables and enables the delay box but must not reset its
// text to the design value.
void TestOptions::checkBoxEnablesTheDelayBox()
{
    frmOptions *options = openOptions();
    QVERIFY(options);
    options->txtDelay->setText(QStringLiteral("321"));
    QTest::mouseClick(options->chkTickerType, Qt::LeftButton);
    QVERIFY(!options->txtDelay->isEnabled());
    QTest::mouseClick(options->chkTickerType, Qt::LeftButton);
    QVERIFY(options->txtDelay->isEnabled());
    QCOMPARE(options->txtDelay->text(), QStringLiteral("321"));
}

void TestOptions::okHidesAndKeepsTheState()
{
    frmOptions *options = openOptions();
    QVERIFY(options);
    QTest::mouseClick(options->chkTickerType, Qt::LeftButton);
    options->txtDelay->setText(QStringLiteral("45"));
    QTest::mouseClick(options->cmdOK, Qt::LeftButton);
    // The box is unchecked, so OK stores 1 and not the 45 in the text.
    QCOMPARE(int(modStuff::tickerDelay), 1);
    QVERIFY(!options->isVisible());
    // Getting the same pointer back shows that OK only hid the window, which is why the unchecked
    // box and the 45 survive.
    QCOMPARE(openOptions(), options);
    QVERIFY(!options->chkTickerType->isChecked());
    QVERIFY(!options->txtDelay->isEnabled());
    QCOMPARE(options->txtDelay->text(), QStringLiteral("45"));
}

void TestOptions::closeBoxDiscardsTheState()
{
    // Start-up derived an unchecked box from the settings; the close box
    // brings back the design state, not that one.
    delete m_window;
    // Written between the two main windows, since the file is read at start-up. The 1 in the
    // fourth line is what makes the box start out unchecked.
    m_folder->write("config.txt", "a\r\nb\r\nTF\r\n1\r\n");
    m_window = new frmMain({m_folder->appDir(), BattleServer::fromSetting("127.0.0.1:1")});
    m_window->Form_Load();
    m_window->show();
    frmOptions *options = openOptions();
    QVERIFY(options);
    QVERIFY(!options->chkTickerType->isChecked());
    options->txtDelay->setText(QStringLiteral("999"));
    options->close();
    // This 1 was loaded from the config file by the second start-up, replacing init()'s 77;
    // closing has not stored the 999.
    QCOMPARE(int(modStuff::tickerDelay), 1);
    // The main window's pointer becomes null some time after close(), so the wait keeps the next
    // opening from meeting the old window. The local pointer is stale until it is assigned again.
    QTRY_VERIFY(!m_window->options);
    options = openOptions();
    QVERIFY(options);
    QVERIFY(options->chkTickerType->isChecked());
    QVERIFY(options->txtDelay->isEnabled());
    QCOMPARE(options->txtDelay->text(), QStringLiteral("600"));
}

void TestOptions::focusLeavingTheWindowIsNoFocusChange_data()
{
    QTest::addColumn<bool>("popUpMenu"); // else the main window is activated
    QTest::newRow("another window activated") << false;
    QTest::newRow("the delay box's pop-up menu") << true;
}

void TestOptions::focusLeavingTheWindowIsNoFocusChange()
{
    QFETCH(bool, popUpMenu);
    frmOptions *options = openOptions();
    QVERIFY(options);
    options->txtDelay->setFocus(Qt::MouseFocusReason);
    // Zero serves as the probe: a real focus change inside the window would turn it into "1" at
    // once.
    options->txtDelay->setText(QStringLiteral("0"));
    if (popUpMenu) {
        const QPoint at(5, 5);
        // Sent straight to the box, so the event has to carry both the local position and its
        // screen equivalent.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, options->txtDelay->mapToGlobal(at));
        QApplication::sendEvent(options->txtDelay, &rightClick);
        // The menu is open without blocking, so the text can be checked while the menu holds the
        // input.
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QCOMPARE(options->txtDelay->text(), QStringLiteral("0"));
        menu->close();
        QCOMPARE(QApplication::focusWidget(), options->txtDelay);
    } else {
        // A tool window counts as active whenever it is shown: wait for the
        // activation itself.
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
    }
    QCOMPARE(options->txtDelay->text(), QStringLiteral("0"));
}

QTEST_MAIN(TestOptions)
#include "test_options.moc"

// What assistive software reads: the controls' names and roles, the battle
// panel and the credits as text, and the status as it changes.
//
// These are Qt's accessible interfaces, one code for AT-SPI on Linux and UI
// Automation on Windows. Wine's UI Automation is too incomplete to judge
// them, so the Windows side is proven by this suite built for Windows, not
// by a run of a screen reader under Wine. Without a screen reader on the
// other end Qt sends no accessibility events at all, so what the bus is told
// (once per typing, each focus change, each status) is checked by
// tests/endtoend/accessibility.sh, which walks the real program through the
// Linux accessibility bus.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/frmoptions.h"
#include "app/optionbutton.h"
#include "support/battledocuments.h"
#include "support/programfolder.h"
#include "support/pumpscript.h"
#include "support/scriptedserver.h"
#include "ticker/frmabout.h"
#include "ticker/picturebox.h"
#include "ticker/tickerrenderer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Qt keeps the interface it returns in its own cache, so callers must not delete it. The result is
// null for an object Qt has no interface for, which is why the tests verify it before the first
// use that matters, and wholeText accepts null.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Reads from offset 0 to characterCount, the end offset being exclusive. A missing interface gives
// a phrase instead of an empty string, because an empty panel is a valid result that some tests
// expect: the two must not compare equal.
QString wholeText(QAccessibleInterface *iface)
{
    QAccessibleTextInterface *text = iface ? iface->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text interface)");
}

// Long enough that the panel cuts it at its right edge.
const QString longPlot = QStringLiteral("A plot that runs on and on past the right edge of the panel, "
                                        "where the picture cuts it off but the text goes on to its end.");

// The fields between the bars are number, division, title, creator, rating, the value shown after
// "Vega:", and plot. Two Halcyne battles and one Umbrel battle give the HN and UM lists different
// lengths. In the last plot the byte 0xb5 stands before "nebula"; the hex escape ends there
// because "n" is no hex digit.
QByteArray testReply()
{
    return battleReply("21 Dec", {"1|Halcyne|First Light|Ana Vey|5|Escort|Guard the convoy.",
                                  "2|Halcyne|<b>Second</b> Wind|Ana & Vey|4|Strike|" + longPlot.toLatin1(),
                                  "1|Umbrel|Shadow Run|Tor Kell|3|Recon|Scan the \xb5nebula."});
}

} // namespace

// QtTest runs the private slots as tests, apart from init, cleanup and the _data slots that supply
// rows. init and cleanup surround each data row as well as each plain test, so no row sees the
// window, server or script of another.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void controlsAreNamed_data();
    void controlsAreNamed();
    void everyFocusableControlIsNamed();
    void panelReadsTheBattleWhole_data();
    void panelReadsTheBattleWhole();
    void aNewBattleReplacesTheText();
    void aSelectionInsideARenderingLeavesItsTextAlone();
    void creditsReadWhole();
    void statusIsToldAsItChanges();
    void anErrorIsToldWithAPlainDescription();

private:
    void receive(const QByteArray &reply);
    void pick(OptionButton *division, int row);
    QWidget *control(const QString &window, const QString &name) const;

    // The window is built from the folder and the server, so init makes it last and cleanup
    // destroys it first. Keep that order when adding members here.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<frmMain> m_window;
    PumpScript m_script;
};

void TestAccessibility::init()
{
    // Assigning a new script drops steps left by an earlier test, which may capture that test's
    // local variables by reference.
    m_script = PumpScript();
    m_folder = std::make_unique<ProgramFolder>();
    m_server = std::make_unique<ScriptedServer>();
    m_window = std::make_unique<frmMain>(
        MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting(m_server->setting())});
    // The window runs this pump while it types text, so a script step can act in the middle of a
    // rendering, with the call that started the rendering still on the stack. The script goes
    // first, then the pending events are handled.
    m_window->setPump([this] {
        m_script.run();
        TickerRenderer::processPendingEvents();
    });
    m_window->Form_Load();
    m_window->show();
    // Returning only once the request has reached the server lets a test send its reply at once.
    // No reply has been sent yet, so tests start with the window waiting for one.
    QVERIFY(m_server->waitForRequest());
}

// Events are processed while the window still exists, and again after it is gone, before the
// server and the folder it was built on are taken away.
void TestAccessibility::cleanup()
{
    QCoreApplication::processEvents();
    m_window.reset();
    QCoreApplication::processEvents();
    m_server.reset();
    m_folder.reset();
}

// Sends a whole reply and runs the event loop until the status reports success. A failed
// QTRY_COMPARE returns from this helper only, so the calling test goes on, though it is already
// marked as failed.
void TestAccessibility::receive(const QByteArray &reply)
{
    m_server->send(reply);
    QTRY_COMPARE(m_window->lblStatus->text(), QStringLiteral("Data retrieved."));
}

// The division comes first because it decides which battles the rows stand for. Rows count from
// zero: row 1 under HN is battle 2. The click handler is called directly and types the text before
// it returns, so callers can read the panel straight away.
void TestAccessibility::pick(OptionButton *division, int row)
{
    division->click();
    m_window->lstBatNum->setCurrentRow(row);
    m_window->lstBatNum_Click();
}

QWidget *TestAccessibility::control(const QString &window, const QString &name) const
{
    // A window name other than "Options" or "About" means the main window. The casts give the
    // three branches one common type, which the conditional operator needs.
    QWidget *top = window == u"Options" ? static_cast<QWidget *>(m_window->options.data())
                 : window == u"About"   ? static_cast<QWidget *>(m_window->about)
                                        : static_cast<QWidget *>(m_window.get());
    // findChild searches descendants only, so the window itself has to be matched here, by its own
    // object name or by an empty one. An unknown name ends as null from findChild, and
    // controlsAreNamed fails on that.
    if (name.isEmpty() || top->objectName() == name)
        return top;
    return top->findChild<QWidget *>(name);
}

void TestAccessibility::controlsAreNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // The role travels as an int, a type QtTest can store and print without further registration.
    // Window and control together make the row's tag, such as "main cmdQuit", so each pair should
    // appear once.
    const auto row = [](const char *window, const char *control, QAccessible::Role role, const char *name) {
        QTest::addRow("%s %s", window, control) << QString::fromLatin1(window) << QString::fromLatin1(control)
                                                << int(role) << QString::fromUtf8(name);
    };
    row("main", "frmMain", QAccessible::Window, "Orrim Battle Installer v2.3");
    row("main", "fraOptions", QAccessible::Grouping, "Battle Information");
    // The role is that of editable text although the panel can't be edited;
    // panelReadsTheBattleWhole checks the read-only state that goes with it.
    row("main", "picBInfo", QAccessible::EditableText, "Battle Information");
    row("main", "fraExecute", QAccessible::Grouping, "Commands");
    row("main", "cmdAbout", QAccessible::Button, "About");
    row("main", "cmdOptions", QAccessible::Button, "Options");
    row("main", "cmdInstall", QAccessible::Button, "Install Battle");
    row("main", "fraNetwork", QAccessible::Grouping, "Network Stats");
    row("main", "cmdQuit", QAccessible::Button, "Quit");
    // A label's name is its current text, so this row depends on init having sent no reply.
    row("main", "lblStatus", QAccessible::StaticText, "Connected, sending request...");
    row("main", "fraBattleNum", QAccessible::Grouping, "Battle Number");
    row("main", "lstBatNum", QAccessible::List, "Battle Number");
    row("main", "fraPlatform", QAccessible::Grouping, "Platform");
    row("main", "txtInstallLocation", QAccessible::EditableText, "Installed at:");
    row("main", "optTF", QAccessible::RadioButton, "Tie Fighter");
    row("main", "optXWA", QAccessible::RadioButton, "XW Alliance");
    row("main", "fraBaTyTF", QAccessible::Grouping, "Battle Types");
    row("main", "optBTypeHN", QAccessible::RadioButton, "HN");
    row("main", "optBTypeUM", QAccessible::RadioButton, "UM");
    row("main", "optBTypeFRS", QAccessible::RadioButton, "FRS");
    row("main", "optBTypeSOLM", QAccessible::RadioButton, "SOLM");
    row("Options", "", QAccessible::Dialog, "Options");
    row("Options", "chkTickerType", QAccessible::CheckBox, "Ticker Type");
    row("Options", "txtDelay", QAccessible::EditableText, "Ticker delay");
    row("Options", "cmdOK", QAccessible::Button, "OK");
    row("About", "", QAccessible::Window, "About Orrim Battle Installer v2.3");
    row("About", "picAbout", QAccessible::EditableText, "Credits");
}

void TestAccessibility::controlsAreNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    // The fetched variable hides the member function of the same name, hence the explicit this.
    QWidget *widget = this->control(window, control);
    QVERIFY(widget);
    QAccessibleInterface *iface = accessible(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void TestAccessibility::everyFocusableControlIsNamed()
{
    // The list needs its battles before its entries can be checked at the end of this test.
    receive(testReply());
    for (QWidget *top : {static_cast<QWidget *>(m_window.get()), static_cast<QWidget *>(m_window->options.data()),
                         static_cast<QWidget *>(m_window->about)}) {
        int focusable = 0;
        for (QWidget *widget : top->findChildren<QWidget *>()) {
            // findChildren goes through all levels and can also return windows parented to this
            // one. Those are skipped here, since the options and credits windows take their own
            // turn in the outer loop.
            if (widget->focusPolicy() == Qt::NoFocus || widget->isWindow())
                continue;
            ++focusable;
            QAccessibleInterface *iface = accessible(widget);
            QVERIFY2(iface, qPrintable(widget->objectName()));
            QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(widget->objectName()));
        }
        // Without this count a window whose controls had all lost their focus policy would pass
        // with nothing checked. The credits window is let off, as it may have no focusable
        // control.
        QVERIFY2(focusable > 0 || top == m_window->about, qPrintable(top->windowTitle()));
    }
    // The list's entries are read by their numbers.
    QAccessibleInterface *list = accessible(m_window->lstBatNum);
    // Two entries match the two Halcyne battles of the reply; the Umbrel list would hold one.
    QCOMPARE(list->childCount(), 2);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("1"));
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("2"));
}

void TestAccessibility::panelReadsTheBattleWhole_data()
{
    QTest::addColumn<QString>("division");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cutAtTheEdge");
    QTest::newRow("HN 1") << "HN" << 0
                          << "Halcyne Battle 1\nTitle: First Light\nCreator: Ana Vey\nRating: 5\nVega: Escort\n"
                             "Plot: Guard the convoy."
                          << false;
    QTest::newRow("HN 2: outside markup as itself, a long plot whole")
        << "HN" << 1
        << "Halcyne Battle 2\nTitle: <b>Second</b> Wind\nCreator: Ana & Vey\nRating: 4\nVega: Strike\nPlot: "
               + longPlot
        << true;
    QTest::newRow("UM 1: a marker in the plot is no character") << "UM" << 0
                                                                << "Umbrel Battle 1\nTitle: Shadow Run\nCreator: Tor "
                                                                   "Kell\nRating: 3\nVega: Recon\nPlot: Scan the "
                                                                   "nebula."
                                                                << false;
}

// Checks the text through each way a reader can ask for it, then ties character offsets to places
// on the screen, in both directions.
void TestAccessibility::panelReadsTheBattleWhole()
{
    QFETCH(QString, division);
    QFETCH(int, row);
    QFETCH(QString, expected);
    QFETCH(bool, cutAtTheEdge);
    receive(testReply());
    PictureBox *panel = m_window->picBInfo;
    QAccessibleInterface *iface = accessible(panel);
    QVERIFY(iface);
    QVERIFY(iface->state().readOnly);
    QVERIFY(iface->state().multiLine);
    QVERIFY(!iface->state().editable);
    // A received list alone puts nothing in the panel; text appears only once a battle is picked.
    QCOMPARE(wholeText(iface), QString());

    pick(division == u"HN" ? m_window->optBTypeHN : m_window->optBTypeUM, row);
    QCOMPARE(wholeText(iface), expected);
    QCOMPARE(iface->textInterface()->characterCount(), int(expected.size()));
    QCOMPARE(iface->text(QAccessible::Value), expected);
    // The tooltip is markup made for wrapping; the description is the text itself.
    QVERIFY(panel->toolTip().startsWith(u'<'));
    QCOMPARE(iface->text(QAccessible::Description), expected);

    // The first character sits at the panel's top left; one further on is
    // found at its own place.
    const QRect panelOnScreen(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    const QRect first = iface->textInterface()->characterRect(0);
    QVERIFY(!first.isEmpty());
    QCOMPARE(first.topLeft(), panelOnScreen.topLeft());
    const int fifth = 4;
    const QRect fifthRect = iface->textInterface()->characterRect(fifth);
    QVERIFY(panelOnScreen.contains(fifthRect));
    QVERIFY(fifthRect.left() > first.left());
    // The round trip from offset to rectangle and back must give the same character: offset 4 is
    // the "y" of "Halcyne" or the "e" of "Umbrel".
    QCOMPARE(iface->textInterface()->offsetAtPoint(fifthRect.center()), fifth);
    // The second line starts at the left edge, one line further down.
    const int title = int(expected.indexOf(QStringLiteral("Title")));
    const QRect titleRect = iface->textInterface()->characterRect(title);
    QCOMPARE(titleRect.left(), panelOnScreen.left());
    // QRect's bottom is top plus height minus one. A first line at 100 with height 16 has its
    // bottom at 115, so a second line starting at 116 passes.
    QVERIFY(titleRect.top() >= first.bottom());
    // The last character is read, but is placed on screen only if drawn there.
    const QRect last = iface->textInterface()->characterRect(int(expected.size()) - 1);
    QCOMPARE(last.isEmpty(), cutAtTheEdge);
}

void TestAccessibility::aNewBattleReplacesTheText()
{
    receive(testReply());
    pick(m_window->optBTypeHN, 0);
    QAccessibleInterface *iface = accessible(m_window->picBInfo);
    QString readWhileTyping;
    // The step is added after the first pick, so it can only run during the second one. Position
    // 20 lies inside the new text, well before its end. If the step did not run, readWhileTyping
    // would stay empty and the last comparison would fail.
    m_script.when([this] { return m_window->panelTickerPos.position == 20; },
                  [&] { readWhileTyping = wholeText(iface); });
    pick(m_window->optBTypeUM, 0);
    const QString um1 = QStringLiteral("Umbrel Battle 1\nTitle: Shadow Run\nCreator: Tor Kell\nRating: 3\nVega: "
                                       "Recon\nPlot: Scan the nebula.");
    QCOMPARE(wholeText(iface), um1);
    // The clear that starts the typing replaced the old text with the whole new one.
    QCOMPARE(readWhileTyping, um1);
}

// The second selection runs nested inside the first, from the pump. The inner call finishes battle
// 1, then control returns to the outer call for battle 2, which must not draw or change the text
// any more. The checks run after both have returned.
void TestAccessibility::aSelectionInsideARenderingLeavesItsTextAlone()
{
    receive(testReply());
    m_window->optBTypeHN->click();
    // Battle 1 is picked while battle 2's text is being typed: the older
    // typing stops, and the text is the newer battle's alone.
    m_script.when([this] { return m_window->panelTickerPos.position == 30; },
                  [this] {
                      m_window->lstBatNum->setCurrentRow(0);
                      m_window->lstBatNum_Click();
                  });
    m_window->lstBatNum->setCurrentRow(1);
    m_window->lstBatNum_Click();
    const QString hn1 = QStringLiteral("Halcyne Battle 1\nTitle: First Light\nCreator: Ana Vey\nRating: 5\nVega: "
                                       "Escort\nPlot: Guard the convoy.");
    QAccessibleInterface *iface = accessible(m_window->picBInfo);
    QCOMPARE(wholeText(iface), hn1);
    QCOMPARE(iface->text(QAccessible::Description), hn1);
    // Every character of it has its place: the older text drew nothing after it.
    for (int offset = 0; offset < hn1.size(); ++offset)
        QVERIFY2(!iface->textInterface()->characterRect(offset).isNull(), qPrintable(QString::number(offset)));
}

void TestAccessibility::creditsReadWhole()
{
    PictureBox *credits = m_window->about->picAbout;
    m_window->cmdAbout_Click();
    // No waiting is needed: cmdAbout_Click returns only when the credits have been typed to their
    // end.
    QVERIFY(modStuff::aboutFinished);
    const QString text = wholeText(accessible(credits));
    const QStringList lines = text.split(u'\n');
    // The split keeps empty parts, so the blank line counts as one of the seven. A failed
    // comparison leaves the test here, which keeps the indexes up to 6 below within range.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.first(), QStringLiteral("Korvessa Battle Installer Version 2.3"));
    for (int i = 1; i <= 4; ++i)
        QVERIFY2(!lines[i].isEmpty(), qPrintable(text));
    QCOMPARE(lines[5], QString());
    QCOMPARE(lines[6], QStringLiteral("Click anywhere to return."));
    QVERIFY(!text.contains(u'~') && !text.contains(u'\u00b5') && !text.contains(u'\u00d7'));

    // The click that closes the finished credits clears them.
    m_window->picAbout_Click();
    QCOMPARE(wholeText(accessible(credits)), QString());
}

void TestAccessibility::statusIsToldAsItChanges()
{
    // Arrivals of 100, 200 and the rest of the reply's bytes.
    const QByteArray reply = testReply();
    QLabel *status = m_window->lblStatus;
    QAccessibleInterface *iface = accessible(status);
    QTRY_COMPARE(status->text(), QStringLiteral("Connected, sending request..."));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Connected, sending request..."));
    // Waiting for the status after each part keeps the arrivals apart. Sent back to back, the
    // first two parts could reach the program as one arrival of 300 bytes.
    m_server->send(reply.left(100));
    QTRY_COMPARE(status->text(), QStringLiteral("Downloading 100 bytes..."));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Downloading 100 bytes..."));
    m_server->send(reply.mid(100, 200));
    // The count is the size of the latest arrival, not a running total: 200 here, although 300
    // bytes have come in.
    QTRY_COMPARE(status->text(), QStringLiteral("Downloading 200 bytes..."));
    // The running counts are one text: heard at the first, not again.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Downloading 100 bytes..."));
    m_server->send(reply.mid(300));
    QTRY_COMPARE(status->text(), QStringLiteral("Data retrieved."));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Data retrieved."));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Data retrieved."));
    QVERIFY(status->toolTip().startsWith(u'<'));
}

// The connection is closed only after the 50 bytes have shown in the status, so the program has
// part of a reply in hand when the end comes. The error must then replace the download text in
// both the name and the description.
void TestAccessibility::anErrorIsToldWithAPlainDescription()
{
    QLabel *status = m_window->lblStatus;
    QTRY_COMPARE(status->text(), QStringLiteral("Connected, sending request..."));
    m_server->send(testReply().left(50));
    QTRY_COMPARE(status->text(), QStringLiteral("Downloading 50 bytes..."));
    m_server->closeConnection();
    QTRY_COMPARE(status->text(), QStringLiteral("Error: The battle list was cut short."));
    QAccessibleInterface *iface = accessible(status);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Error: The battle list was cut short."));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Error: The battle list was cut short."));
}

// Supplies main with the application object that widgets need, then runs the slots. The moc file
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"

/*
 * Tests the installer's main window with Qt Test: its frame, layout, colours, fonts, tab order,
 * status texts and the behaviour of its options. init() gives each test a program folder, a silent
 * server and a loaded but unshown window, and cleanup() takes them down again. Layout, colour and
 * status tests run over tables from their _data functions. For the status tests the row's name is
 * also a scenario: receiveUntil() or installUntil() sets up a server where one is needed, replaces
 * the window through restartWith() and brings it to the state whose text is then compared and
 * measured.
 */
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "support/battledocuments.h"
#include "support/programfolder.h"
#include "support/scriptedserver.h"
#include "support/siteserver.h"
#include "ticker/frmabout.h"
#include "ticker/picturebox.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// Nothing listens on port 1: a connection there is refused.
const QString RefusingServer = QStringLiteral("127.0.0.1:1");

// Layout figures are in twips, 15 to a pixel: 4095 gives 273, and 325 gives 21.67, rounded to 22.
int pixels(int twips) { return qRound(twips / 15.0); }


} // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the table for its namesake,
// and init() and cleanup() surround every row. The helpers stand outside the slots section, or
// they would be run as tests themselves.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowFrame();
    void layout_data();
    void layout();
    void colours_data();
    void colours();
    void fontsAreArial();
    void rules();
    void tabOrder();
    void statusWrapsOntoTwoLines();
    void statusTextsFit_data();
    void statusTextsFit();
    void firstShowingSelectsTheFirstDivision();
    void optionTakingTheFocusIsSelected();
    void xwAllianceReverts();
    void aboutWindowIsCreatedHidden();

private:
    void restartWith(const QString &setting);
    void receiveUntil(const QByteArray &scenario);
    void installUntil(const QByteArray &scenario);

    // Owned through plain pointers: made in init() and deleted in cleanup(), the window before the
    // folder it works in.
    ProgramFolder *m_folder = nullptr;
    frmMain *m_window = nullptr;
    // Lives for the whole test, even when restartWith() has already replaced the window that was
    // connected to it.
    std::unique_ptr<ScriptedServer> m_quietServer;
    // Set only by receiveUntil(), as m_site is only by installUntil(); in other tests both stay
    // null.
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<SiteServer> m_site;
    // Filled by the notice callback that restartWith() installs; the window from init() does not
    // write here.
    QStringList m_notices;
};

void TestMainWindow::init()
{
    // One test object serves all tests and rows, so notices left from an earlier row would upset
    // the count of exactly one in statusTextsFit().
    m_notices.clear();
    m_folder = new ProgramFolder;
    // The window starts against a server that takes the connection and says
    // nothing, so that it stays as start-up left it until a test drives it.
    // A refused connection would not do: on Windows it is told within the
    // connect call, before the window is even shown.
    m_quietServer = std::make_unique<ScriptedServer>();
    m_window = new frmMain({m_folder->appDir(), BattleServer::fromSetting(m_quietServer->setting())});
    m_window->Form_Load();
}

// Runs after a failed test too, so it has to cope with whatever state the test stopped in;
// resetting a server that was never made does nothing.
void TestMainWindow::cleanup()
{
    // A held stand-in extractor goes on, so that the window closes at once.
    QFile::remove(m_folder->path(QStringLiteral("hold")));
    // The window goes first, while the servers it talks to and the folder it was given still
    // exist.
    delete m_window;
    m_quietServer.reset();
    m_server.reset();
    m_site.reset();
    delete m_folder;
}

// Replaces the window from init() with one that talks to the given server. Pointers to the old
// window's controls are dead afterwards, so tests reach controls through m_window again.
void TestMainWindow::restartWith(const QString &setting)
{
    delete m_window;
    m_window = new frmMain({m_folder->appDir(), BattleServer::fromSetting(setting)});
    // Questions are answered yes and notices collected, so that no dialog waits for a user. Both
    // are set before Form_Load(), so they are in place for anything start-up itself reports.
    m_window->setConfirmation([](const QString &, const QString &) { return true; });
    m_window->setNotice([this](const QString &text, const QString &) { m_notices << text; });
    m_window->Form_Load();
    m_window->show();
}

void TestMainWindow::windowFrame()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Orrim Battle Installer v2.3"));
    QCOMPARE(m_window->size(), QSize(448, 308));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    const Qt::WindowFlags flags = m_window->windowFlags();
    // Qt::Tool is made of several bits and testFlag() wants all of them, so a plain dialog would
    // not pass.
    QVERIFY(flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // value(0) yields an invalid size when the icon is missing, so the test then fails on the
    // comparison instead of reading past an empty list.
    QCOMPARE(m_window->windowIcon().availableSizes().value(0), QSize(32, 32));
}

// Each row gives a control's object name, its parent's object name, its caption, and its place
// within that parent as left, top, width and height in twips.
void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    const auto row = [](const char *name, const char *in, const char *caption, int l, int t, int w, int h) {
        // The name serves twice, as the row's tag in the test report and as the object name that
        // layout() looks up.
        QTest::newRow(name) << name << in << QString::fromUtf8(caption) << QRect(l, t, w, h);
    };
    row("fraOptions", "frmMain", "Battle Information", 240, 2160, 4095, 2055);
    row("picBInfo", "fraOptions", "", 50, 180, 4000, 1830);
    row("fraExecute", "frmMain", "Commands", 5160, 360, 1335, 1575);
    row("cmdAbout", "fraExecute", "About", 140, 1000, 1095, 330);
    row("cmdOptions", "fraExecute", "Options", 140, 650, 1095, 330);
    row("cmdInstall", "fraExecute", "Install Battle", 140, 300, 1095, 315);
    row("fraNetwork", "frmMain", "Network Stats", 4800, 2160, 1695, 2055);
    row("cmdQuit", "fraNetwork", "Quit", 240, 1680, 1215, 325);
    row("lblStatus", "fraNetwork", "Connecting...", 120, 1080, 1455, 495);
    row("Label4", "fraNetwork", "Status:", 120, 840, 1455, 255);
    row("lblLastUpdate", "fraNetwork", "never", 120, 600, 1455, 255);
    row("Label2", "fraNetwork", "Last updated:", 120, 360, 1455, 255);
    row("fraBattleNum", "frmMain", "Battle Number", 3600, 360, 1215, 1575);
    row("lstBatNum", "fraBattleNum", "", 180, 300, 855, 1140);
    row("fraPlatform", "frmMain", "Platform", 240, 360, 1455, 1575);
    row("txtInstallLocation", "fraPlatform", "c:\\tiecd", 120, 1080, 1095, 285);
    row("optTF", "fraPlatform", "Tie Fighter", 120, 240, 1095, 255);
    row("optXWA", "fraPlatform", "XW Alliance", 120, 480, 1215, 255);
    row("Label5", "fraPlatform", "Installed at:", 120, 840, 1095, 255);
    row("fraBaTyTF", "frmMain", "Battle Types", 2040, 360, 1215, 1575);
    row("optBTypeSOLM", "fraBaTyTF", "SOLM", 120, 960, 735, 255);
    row("optBTypeFRS", "fraBaTyTF", "FRS", 120, 720, 735, 255);
    row("optBTypeUM", "fraBaTyTF", "UM", 120, 480, 615, 255);
    row("optBTypeHN", "fraBaTyTF", "HN", 120, 240, 615, 255);
    // No caption yet: the count is first written when the window is shown, as
    // firstShowingSelectsTheFirstDivision() checks.
    row("lblNumBattles", "fraBaTyTF", "", 120, 1200, 975, 255);
}

void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    // The search goes down through the frames, so controls inside a frame are found from the
    // window directly.
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), container);
    // geometry() is relative to the parent, as the table is. The four numbers are rounded one by
    // one: cmdQuit's 240, 1680, 1215, 325 become 16, 112, 81, 22.
    QCOMPARE(control->geometry(),
             QRect(pixels(twips.x()), pixels(twips.y()), pixels(twips.width()), pixels(twips.height())));
    // Stays null for a control of none of the kinds below; QCOMPARE takes a null string as equal
    // to the empty caption in the table.
    QString shown;
    if (auto *box = qobject_cast<QGroupBox *>(control))
        shown = box->title();
    else if (auto *lbl = qobject_cast<QLabel *>(control))
        shown = lbl->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(control))
        shown = b->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    QCOMPARE(shown, caption);
}

// Grey is for frames, options and fixed labels, olive for the three labels whose text the program
// changes as it runs.
void TestMainWindow::colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("text");
    const QColor grey(192, 192, 192);
    const QColor olive(128, 128, 0);
    for (const char *name : {"fraOptions", "fraExecute", "fraNetwork", "fraBattleNum", "fraPlatform", "fraBaTyTF",
                             "Label4", "Label2", "Label5", "optTF", "optXWA", "optBTypeHN", "optBTypeUM",
                             "optBTypeFRS", "optBTypeSOLM"})
        QTest::newRow(name) << name << grey;
    for (const char *name : {"lblStatus", "lblLastUpdate", "lblNumBattles"})
        QTest::newRow(name) << name << olive;
}

void TestMainWindow::colours()
{
    QFETCH(QString, name);
    QFETCH(QColor, text);
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    // Asks the palette instead of reading pixels, so the window need not be shown.
    QCOMPARE(control->palette().color(QPalette::WindowText), text);
    QCOMPARE(control->palette().color(QPalette::Window), QColor(Qt::black));
}

void TestMainWindow::fontsAreArial()
{
    for (QWidget *control : m_window->findChildren<QWidget *>()) {
        if (control->objectName().isEmpty() || control->window() != m_window)
            continue; // parts of Qt's own controls, or of the other windows
        // QFontInfo tells which font was really found, not which was asked for. Liberation Sans is
        // accepted because it commonly stands in for Arial on Linux, with the same character
        // widths.
        const QFontInfo info(control->font());
        QVERIFY2(info.family() == QStringLiteral("Liberation Sans") || info.family() == QStringLiteral("Arial"),
                 qPrintable(control->objectName() + ": " + info.family()));
        // Size and weight are taken from the font as requested, since the matched font may differ
        // slightly in size.
        QCOMPARE(control->font().pointSizeF(), 8.25);
        QVERIFY(!control->font().bold());
    }
    // The battle list has colours of its own; item views paint with Base and Text, not with the
    // Window roles that colours() checks.
    const QPalette list = m_window->lstBatNum->palette();
    QCOMPARE(list.color(QPalette::Base), QColor(64, 64, 64));
    QCOMPARE(list.color(QPalette::Text), QColor(224, 224, 224));
}

// Checks two horizontal rules, each a dark pixel line with a light one directly below: 120 and 135
// twips are rows 8 and 9, 4440 and 4455 are rows 296 and 297.
void TestMainWindow::rules()
{
    // grab() paints the window into a pixmap even though it has not been shown.
    const QImage image = m_window->grab().toImage();
    // A column 100 pixels in, well inside the rules; only the row is added to it below.
    const QPoint x(100, 0);
    QCOMPARE(image.pixelColor(x + QPoint(0, pixels(120))), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(x + QPoint(0, pixels(135))), QColor(224, 224, 224));
    QCOMPARE(image.pixelColor(x + QPoint(0, pixels(4440))), QColor(128, 128, 128));
    QCOMPARE(image.pixelColor(x + QPoint(0, pixels(4455))), QColor(224, 224, 224));
    // 60 twips are 4 pixels, so column 2 lies left of the rule and must still show the background.
    QCOMPARE(image.pixelColor(QPoint(2, pixels(120))), QColor(Qt::black)); // the rules start at 60 twips
    // Row 4 lies above the upper rule, which begins at row 8.
    QCOMPARE(image.pixelColor(QPoint(300, 4)), QColor(Qt::black));
}

void TestMainWindow::tabOrder()
{
    // SOLM comes well after the other three battle types, although it sits in the same frame.
    const QStringList expected{"optBTypeHN", "optBTypeUM", "optBTypeFRS", "optXWA", "optTF",
                               "lstBatNum", "cmdQuit", "cmdInstall", "cmdOptions", "optBTypeSOLM",
                               "txtInstallLocation", "picBInfo", "cmdAbout"};
    // The order of every control that can take the focus; which of them are
    // Tab stops at a time (one per option group) is the keyboard test's.
    QStringList order;
    QWidget *widget = m_window->optBTypeHN;
    // The focus chain is a ring, so the walk ends on coming back to its start; the test stands at
    // the end of the loop because the first widget is the start itself.
    do {
        // Labels and other widgets that refuse the focus are in the chain too and are passed over.
        if (widget->focusPolicy() != Qt::NoFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != m_window->optBTypeHN);
    QCOMPARE(order, expected);
}

void TestMainWindow::statusWrapsOntoTwoLines()
{
    // The label is 97 by 33 pixels (1455 by 495 twips). The texts are measured in its width but
    // with 1000 pixels of height, so that the height found depends on the wrapping alone.
    const QFontMetrics metrics(m_window->lblStatus->font());
    const QRect oneLine = metrics.boundingRect(QRect(0, 0, m_window->lblStatus->width(), 1000),
                                               Qt::TextWordWrap, QStringLiteral("Connecting..."));
    const QRect twoLines = metrics.boundingRect(QRect(0, 0, m_window->lblStatus->width(), 1000),
                                                Qt::TextWordWrap, QStringLiteral("Connected, sending request..."));
    // Exactly twice the height means that the longer text breaks once, and the short one not at
    // all.
    QCOMPARE(twoLines.height(), 2 * oneLine.height());
    QVERIFY(twoLines.height() <= m_window->lblStatus->height());
    QVERIFY(m_window->lblStatus->wordWrap());
    QVERIFY(m_window->lblStatus->alignment() & Qt::AlignHCenter);
}

void TestMainWindow::statusTextsFit_data()
{
    // Each row drives the window to the state its name says. The program's
    // own texts fit the label's two lines; a text that carries words from
    // outside (an error of the connection or the list) may be cut, and its
    // tooltip holds it whole, as plain text.
    QTest::addColumn<bool>("install");
    // The tag of a row is compared literally in receiveUntil() or installUntil(), as the install
    // column chooses. A renamed row whose branch is not renamed with it falls through to the
    // helper's default state.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mayBeCut");
    QTest::newRow("before the connection") << false << "Connecting..." << false;
    // Has no branch in receiveUntil(): the server has the request and sends nothing, so the window
    // stays at this text.
    QTest::newRow("connected") << false << "Connected, sending request..." << false;
    QTest::newRow("an arrival of 10000 bytes") << false << "Downloading 10000 bytes..." << false;
    QTest::newRow("the whole list") << false << "Data retrieved." << false;
    QTest::newRow("list cut short") << false << "Error: The battle list was cut short." << false;
    QTest::newRow("list too long") << false << "Error: The battle list is too long." << false;
    QTest::newRow("install started") << true << "Downloading battle..." << false;
    // A passing state, held by the "hold" file that keeps the extractor from ending.
    QTest::newRow("archive written") << true << "Download complete." << false;
    QTest::newRow("extractor ended") << true << "Installation complete." << false;
    QTest::newRow("archive not on the server") << true << "Error: battle not found." << false;
    QTest::newRow("empty archive") << true << "Error: empty download." << false;
    QTest::newRow("extractor failed silently") << true << "Error: archive damaged." << false;
    QTest::newRow("extractor crashed") << true << "Error: pkunzip crashed." << false;
    QTest::newRow("extractor's own reason") << true << "Error: mission not writable." << false;
    QTest::newRow("connection refused") << false << "Error: Connection refused" << true;
    QTest::newRow("list with a bad line")
        << false << "Error: binfo.txt line 4: slot \"x\" is not a number from 0 to 150" << true;
    QTest::newRow("list with markup in a line")
        << false << "Error: binfo.txt line 4: slot \"<b>x</b>\" is not a number from 0 to 150" << true;
}

// Brings the window to a state of the list download. A failed QVERIFY in here leaves only this
// helper, which is why statusTextsFit() asks afterwards whether the test has failed.
void TestMainWindow::receiveUntil(const QByteArray &scenario)
{
    if (scenario == "before the connection")
        return; // as start-up left it
    if (scenario == "connection refused") {
        restartWith(RefusingServer);
        return;
    }
    // The server must exist before the window restarts, since its setting tells the window where
    // to connect.
    m_server = std::make_unique<ScriptedServer>();
    restartWith(m_server->setting());
    // Waiting for the request makes sure that the window is connected before anything is sent or
    // the connection is closed.
    QVERIFY(m_server->waitForRequest());
    if (scenario == "an arrival of 10000 bytes")
        m_server->send(QByteArray(10000, 'x'));
    else if (scenario == "the whole list")
        m_server->send(sampleReply());
    else if (scenario == "list cut short")
        m_server->closeConnection();
    else if (scenario == "list too long")
        m_server->send(QByteArray(40000, 'x'));
    else if (scenario == "list with a bad line")
        m_server->send(battleReply("2026-12-21 07:00", {"x|Halcyne|Bad slot|a|b|c|d"}));
    else if (scenario == "list with markup in a line")
        m_server->send(battleReply("2026-12-21 07:00", {"<b>x</b>|Halcyne|Bad slot|a|b|c|d"}));
}

// Offers a list with a single battle in slot 1, picks it under UM and starts the install. It
// returns right after the click; the caller waits for the resulting text.
void TestMainWindow::installUntil(const QByteArray &scenario)
{
    m_site = std::make_unique<SiteServer>();
    m_site->put("/~tavik/binfo.txt", battleReply("2026-12-20 18:30", {"1|Umbrel|Ash|c|r|v|p"}));
    if (scenario != "archive not on the server")
        m_site->put("/~tavik/morv/battles/UM1.zip", SiteServer::ok(scenario == "empty archive" ? "" : "zip"));
    // The stand-in extractor waits while "hold" exists, then ends as the
    // other files ask.
    m_folder->placeStandInExtractor(QStringLiteral("while [ -f hold ]; do sleep 0.02; done\n"
                                                   "[ -f reason ] && { cat reason >&2; exit 11; }\n"
                                                   "[ -f status ] && exit $(cat status)\n"
                                                   "[ -f crash ] && kill -SEGV $$\n"
                                                   "exit 0"));
    // The files must be there before the install starts the script. "status" makes it exit with
    // that number and say nothing, "reason" gives text on standard error and exit code 11, and
    // "crash" ends it by a signal, not by an exit code. With none of them it exits with 0, as the
    // remaining scenarios want.
    if (scenario == "archive written")
        m_folder->write("hold", "");
    else if (scenario == "extractor failed silently")
        m_folder->write("status", "6");
    else if (scenario == "extractor crashed")
        m_folder->write("crash", "");
    else if (scenario == "extractor's own reason")
        m_folder->write("reason", "pkunzip: c:\\tiecd/mission: cannot write into this folder\n");
    // The install location config.txt names, found from the program's folder.
    QVERIFY(QDir(m_folder->path(QString())).mkpath(QStringLiteral("c:\\tiecd/mission")));

    restartWith(m_site->setting());
    // The battle can be chosen only once the list has arrived, so the steps below must not start
    // earlier.
    QTRY_COMPARE(m_window->lblStatus->text(), QStringLiteral("Data retrieved."));
    m_window->optBTypeUM->click();
    // Row 0 is the only battle in the list.
    m_window->lstBatNum->setCurrentRow(0);
    // Any confirmation asked for is answered yes by the callback from restartWith().
    m_window->cmdInstall->click();
}

void TestMainWindow::statusTextsFit()
{
    QFETCH(bool, install);
    QFETCH(QString, text);
    QFETCH(bool, mayBeCut);
    if (install)
        installUntil(QTest::currentDataTag());
    else
        receiveUntil(QTest::currentDataTag());
    // Without this stop, a helper that gave up early would be followed by a second, misleading
    // failure on the text.
    if (QTest::currentTestFailed())
        return;

    // Measured on the label as the program left it.
    QLabel *status = m_window->lblStatus;
    // Compares once before handling further events, so a passing text such as "Downloading
    // battle..." can be seen before the download moves on.
    QTRY_COMPARE(status->text(), text);
    // Read as plain text: a "<b>" from outside shows as itself.
    QTextDocument toolTip;
    // Parsed as HTML, as a tooltip with markup would be shown: an unescaped "<b>x</b>" would lose
    // its tags here and fail the comparison with the full text.
    toolTip.setHtml(status->toolTip());
    if (mayBeCut) {
        QCOMPARE(toolTip.toPlainText(), text);
        return;
    }
    // A failed install shows a short text in the label and its full account in one notice, so the
    // tooltip is compared with the notice and not with the label.
    if (text.startsWith(QStringLiteral("Error: ")) && install) {
        // The tooltip holds the whole account, as the message box did.
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(toolTip.toPlainText(), m_notices.first());
        QVERIFY2(m_notices.first().startsWith(QStringLiteral("UM #1 ")), qPrintable(m_notices.first()));
    } else if (!status->toolTip().isEmpty()) { // the first text comes with none
        QCOMPARE(toolTip.toPlainText(), text);
    }
    // The result may exceed the rectangle passed in, and that is the sign of a bad fit: too many
    // lines make it too high, a word that cannot be broken makes it too wide.
    const QRect needed =
        QFontMetrics(status->font()).boundingRect(QRect(QPoint(0, 0), status->size()), Qt::TextWordWrap, text);
    QVERIFY2(needed.width() <= status->width() && needed.height() <= status->height(),
             qPrintable(QStringLiteral("%1 x %2 pixels").arg(needed.width()).arg(needed.height())));
}

void TestMainWindow::firstShowingSelectsTheFirstDivision()
{
    // Before the first showing no division is chosen and no count is written.
    QVERIFY(!m_window->optBTypeHN->isChecked());
    QCOMPARE(m_window->lblNumBattles->text(), QString());
    m_window->show();
    // The showing itself leaves the status as start-up left it. (Once events
    // are handled, the connection to the quiet server goes on.)
    QCOMPARE(m_window->lblStatus->text(), QStringLiteral("Connecting..."));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->optBTypeHN->isChecked());
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("0 battles"));
    QCOMPARE(m_window->lstBatNum->count(), 0);
    // No list has arrived, so the count is zero and the empty list takes no input.
    QVERIFY(!m_window->lstBatNum->isEnabled());
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the horizontal centre is compared; two pixels are allowed for rounding and uneven frame
    // borders.
    QVERIFY(qAbs(m_window->frameGeometry().center().x() - screen.center().x()) <= 2);
}

void TestMainWindow::optionTakingTheFocusIsSelected()
{
    m_window->show();
    m_window->activateWindow();
    // Qt reports a focus widget only for an active window, so the checks and key presses below
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QCOMPARE(QApplication::focusWidget(), m_window->optBTypeHN);
    // Arrow keys move the focus within the frame, and the choice with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), m_window->optBTypeUM);
    QVERIFY(m_window->optBTypeUM->isChecked());
    QVERIFY(!m_window->optBTypeHN->isChecked());
    // The count is still zero because the quiet server has sent no list.
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("0 battles"));
    // Tab leaves the frame for the platform options, at the selected one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_window->optTF);
    QVERIFY(m_window->optTF->isChecked());
    QVERIFY(!m_window->optXWA->isChecked());
    // SOLM sits far down the order; a mouse press gives it the focus and the choice.
    QTest::mouseClick(m_window->optBTypeSOLM, Qt::LeftButton);
    QVERIFY(m_window->optBTypeSOLM->isChecked());
}

void TestMainWindow::xwAllianceReverts()
{
    m_window->show();
    // click() runs the connected handlers before it returns, so the reverted choice can be checked
    // without waiting.
    m_window->optXWA->click();
    QVERIFY(m_window->optTF->isChecked());
    QVERIFY(!m_window->optXWA->isChecked());
    // By keyboard: the focus arriving selects it, and it reverts at once.
    m_window->optXWA->setFocus(Qt::TabFocusReason);
    QVERIFY(m_window->optTF->isChecked());
    QVERIFY(!m_window->optXWA->isChecked());
}

void TestMainWindow::aboutWindowIsCreatedHidden()
{
    // The About window already exists once the main window is loaded, before anyone presses the
    // About button.
    QVERIFY(m_window->about);
    QVERIFY(!m_window->about->isVisible());
    QCOMPARE(m_window->about->windowTitle(), QStringLiteral("About Orrim Battle Installer v2.3"));
}

// Supplies a main() with a QApplication, which widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"

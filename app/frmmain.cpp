/*
 * Builds the main window, wires its events and carries it from start-up to shut-down. The
 * constructor creates the controls, then connects them; Form_Load later reads the settings, makes
 * the Options and About windows and, last, starts the server connection. Events from buttons,
 * options, the battle list, the socket and the installer pass through wire, which drops them once
 * unloading is set and lets a Failure end the program. Connection and installer texts meet in
 * setStatus, which feeds the label, its tooltip and the screen reader. Closing the window runs
 * Form_Unload, which saves the settings before it stops both network clients.
 */
#include "app/frmmain.h"

#include "app/appicon.h"
#include "app/battlenumberlist.h"
#include "app/failureconvention.h"
#include "app/frmoptions.h"
#include "app/optionbutton.h"
#include "app/plaintooltip.h"
#include "app/settingsfile.h"
#include "app/twips.h"
#include "common/modstuff.h"
#include "common/windows1252.h"
#include "install/battleinstaller.h"
#include "install/installfailure.h"
#include "ticker/frmabout.h"
#include "ticker/picturebox.h"
#include "ticker/readaswindow.h"
#include "ticker/tickerrenderer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpSocket>
#include <QValidator>

namespace {

const QColor Grey(192, 192, 192);
const QColor Olive(128, 128, 0);

// The install location is line 1 of config.txt, in Windows-1252. A character
// that encoding cannot hold, or a line break (pasted in), would corrupt the
// file; both are refused as they are typed or pasted.
class SettingsLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid, rather than Intermediate, makes the line edit undo the whole edit. A pasted
    // "c:\games" with a line feed behind it therefore inserts nothing, and the field keeps its
    // former text.
    State validate(QString &input, int &) const override
    {
        const bool breaksLine = input.contains(u'\r') || input.contains(u'\n');
        return !breaksLine && windows1252::canEncode(input) ? Acceptable : Invalid;
    }
};

// Used both to build controls and, through setStatusColour, to recolour the status label later. A
// call without a background sets it to black again.
void colour(QWidget *widget, const QColor &text, const QColor &background = Qt::black)
{
    // Works on a copy of the widget's palette, so that the roles not named here keep their
    // colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
    // Option buttons would fill their background in the button role, which
    // their circle keeps for its pressed look.
    if (qobject_cast<QRadioButton *>(widget))
        widget->setBackgroundRole(QPalette::Window);
    // A child widget paints its own Window colour only with this set; without it the parent would
    // show through.
    widget->setAutoFillBackground(true);
}

// Places are relative to the parent: a frame's are counted from the window's corner, those of the
// controls inside it from the frame's. The parent owns the result, so nothing here is deleted by
// hand.
QGroupBox *frame(const QString &name, const QString &caption, QWidget *parent, const QRect &place)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    colour(box, Grey);
    return box;
}

QLabel *label(const QString &name, const QString &caption, QWidget *parent, const QRect &place,
              const QColor &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *lbl = new QLabel(caption, parent);
    lbl->setObjectName(name);
    lbl->setGeometry(place);
    // Without this QLabel would guess the format, and text that looks like markup would be
    // rendered instead of shown.
    lbl->setTextFormat(Qt::PlainText); // outside text (a stamp, an error) shows as itself
    lbl->setAlignment(alignment);
    colour(lbl, text);
    return lbl;
}

OptionButton *option(const QString &name, const QString &caption, QWidget *parent, const QRect &place)
{
    auto *button = new OptionButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    colour(button, Grey);
    return button;
}

// Sets no colours, unlike the helpers above: push buttons are drawn in the Button and ButtonText
// roles, which colour leaves alone.
QPushButton *button(const QString &name, const QString &caption, QWidget *parent, const QRect &place)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    return b;
}


} // namespace

// Only builds the window; no file is read and no connection made until Form_Load, which takes the
// directory and server from m_setup. m_connectionColour starts as the same olive that lblStatus is
// created with.
frmMain::frmMain(MainWindowSetup setup, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_setup(std::move(setup)), m_pump(TickerRenderer::processPendingEvents), m_connectionColour(Olive)
{
    setObjectName(QStringLiteral("frmMain"));
    readAsWindow<frmMain>();
    setFixedSize(twipsToPixels(6720), twipsToPixels(4620));
    colour(this, Grey);
    // The font must be set before createControls, which hands a copy of it to the picture box.
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    setFont(arial);
    setWindowIcon(appIcon());
    // This order matters: connectHandlers uses the control pointers, which are null until
    // createControls has run.
    createControls();
    connectHandlers();
}

// Both clients are child objects, deleted by the base class after this class's own members are
// gone. A signal sent at that point would run a handler on a window that is already half
// destroyed.
frmMain::~frmMain()
{
    // Destroying the clients signals their end; no handler may see that.
    Winsock->disconnect(this);
    Download->disconnect(this);
}

void frmMain::createControls()
{
    fraOptions = frame(QStringLiteral("fraOptions"), QStringLiteral("Battle Information"), this,
                       twipsRect(240, 2160, 4095, 2055));
    QFont panelFont = font();
    // PictureBox takes only a size, so the same rectangle is written twice, once for the size and
    // once for the position. Change both together.
    picBInfo = new PictureBox(twipsRect(50, 180, 4000, 1830).size(), panelFont, fraOptions);
    picBInfo->setObjectName(QStringLiteral("picBInfo"));
    picBInfo->move(twipsRect(50, 180, 4000, 1830).topLeft());
    picBInfo->setFocusPolicy(Qt::StrongFocus);
    picBInfo->setAccessibleName(QStringLiteral("Battle Information"));

    fraExecute = frame(QStringLiteral("fraExecute"), QStringLiteral("Commands"), this,
                       twipsRect(5160, 360, 1335, 1575));
    cmdAbout = button(QStringLiteral("cmdAbout"), QStringLiteral("About"), fraExecute,
                      twipsRect(140, 1000, 1095, 330));
    cmdOptions = button(QStringLiteral("cmdOptions"), QStringLiteral("Options"), fraExecute,
                        twipsRect(140, 650, 1095, 330));
    cmdInstall = button(QStringLiteral("cmdInstall"), QStringLiteral("Install Battle"), fraExecute,
                        twipsRect(140, 300, 1095, 315));

    fraNetwork = frame(QStringLiteral("fraNetwork"), QStringLiteral("Network Stats"), this,
                       twipsRect(4800, 2160, 1695, 2055));
    cmdQuit = button(QStringLiteral("cmdQuit"), QStringLiteral("Quit"), fraNetwork,
                     twipsRect(240, 1680, 1215, 325));
    lblStatus = label(QStringLiteral("lblStatus"), QStringLiteral("Connecting..."), fraNetwork,
                      twipsRect(120, 1080, 1455, 495), Olive, Qt::AlignHCenter | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    // The first text does not go through setStatus, so its accessible name is given here;
    // tellStatus compares later texts with it.
    lblStatus->setAccessibleName(lblStatus->text());
    lblStatus->setAccessibleDescription(lblStatus->text());
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Status:"), fraNetwork,
                   twipsRect(120, 840, 1455, 255), Grey);
    lblLastUpdate = label(QStringLiteral("lblLastUpdate"), QString(), fraNetwork,
                          twipsRect(120, 600, 1455, 255), Olive, Qt::AlignHCenter | Qt::AlignTop);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Last updated:"), fraNetwork,
                   twipsRect(120, 360, 1455, 255), Grey);

    fraBattleNum = frame(QStringLiteral("fraBattleNum"), QStringLiteral("Battle Number"), this,
                         twipsRect(3600, 360, 1215, 1575));
    // The narrow frame may cut its caption; the names hold it whole.
    fraBattleNum->setAccessibleName(QStringLiteral("Battle Number"));
    lstBatNum = new BattleNumberList(fraBattleNum);
    lstBatNum->setObjectName(QStringLiteral("lstBatNum"));
    lstBatNum->setAccessibleName(QStringLiteral("Battle Number"));
    lstBatNum->setGeometry(twipsRect(180, 300, 855, 1140));
    QPalette listColours = lstBatNum->palette();
    // The disabled group needs these colours too, because the list starts out disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        listColours.setColor(group, QPalette::Base, QColor(64, 64, 64));
        listColours.setColor(group, QPalette::Text, QColor(224, 224, 224));
    }
    lstBatNum->setPalette(listColours);
    // ParseBattleDocument enables the list once a document has arrived; until then there is
    // nothing to choose.
    lstBatNum->setEnabled(false);

    fraPlatform = frame(QStringLiteral("fraPlatform"), QStringLiteral("Platform"), this,
                        twipsRect(240, 360, 1455, 1575));
    txtInstallLocation = new QLineEdit(QStringLiteral("c:\\tiecd"), fraPlatform);
    txtInstallLocation->setObjectName(QStringLiteral("txtInstallLocation"));
    txtInstallLocation->setGeometry(twipsRect(120, 1080, 1095, 285));
    // The text box is the validator's parent and deletes it.
    txtInstallLocation->setValidator(new SettingsLineValidator(txtInstallLocation));
    txtInstallLocation->setMaxLength(32767);
    optTF = option(QStringLiteral("optTF"), QStringLiteral("Tie Fighter"), fraPlatform,
                   twipsRect(120, 240, 1095, 255));
    // Checked before connectHandlers runs, so this first choice sets off no handler.
    optTF->setChecked(true);
    optXWA = option(QStringLiteral("optXWA"), QStringLiteral("XW Alliance"), fraPlatform,
                    twipsRect(120, 480, 1215, 255));
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("Installed at:"), fraPlatform,
                   twipsRect(120, 840, 1095, 255), Grey);
    // Names the text box for assistive software, which would take the frame's caption.
    Label5->setBuddy(txtInstallLocation);

    // Radio buttons exclude each other among children of one parent. The separate frame is what
    // lets a battle type and a platform be selected at the same time.
    fraBaTyTF = frame(QStringLiteral("fraBaTyTF"), QStringLiteral("Battle Types"), this,
                      twipsRect(2040, 360, 1215, 1575));
    optBTypeSOLM = option(QStringLiteral("optBTypeSOLM"), QStringLiteral("SOLM"), fraBaTyTF,
                          twipsRect(120, 960, 735, 255));
    optBTypeFRS = option(QStringLiteral("optBTypeFRS"), QStringLiteral("FRS"), fraBaTyTF,
                         twipsRect(120, 720, 735, 255));
    optBTypeUM = option(QStringLiteral("optBTypeUM"), QStringLiteral("UM"), fraBaTyTF,
                        twipsRect(120, 480, 615, 255));
    optBTypeHN = option(QStringLiteral("optBTypeHN"), QStringLiteral("HN"), fraBaTyTF,
                        twipsRect(120, 240, 615, 255));
    lblNumBattles = label(QStringLiteral("lblNumBattles"), QString(), fraBaTyTF,
                          twipsRect(120, 1200, 975, 255), Olive, Qt::AlignHCenter | Qt::AlignTop);

    // Only these take the keyboard focus, in this order.
    const QList<QWidget *> focusOrder{optBTypeHN, optBTypeUM, optBTypeFRS, optXWA, optTF,
                                      lstBatNum, cmdQuit, cmdInstall, cmdOptions, optBTypeSOLM,
                                      txtInstallLocation, picBInfo, cmdAbout};
    // Each call places the second widget right after the first, so the pairs must run from front
    // to back: HN then UM, UM then FRS, and so on to picBInfo then cmdAbout.
    for (qsizetype i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);

    Winsock = new QTcpSocket(this);
    Download = new BattleInstaller(nullptr, this);
}

// Common gate for event handlers. The flag is read when the handler is about to run, not when its
// signal was sent. After that, guarded skips the body if a failure is already being reported, and
// ends the program if the body throws a Failure.
template <typename Handler>
void frmMain::wire(Handler handler)
{
    // Once shut-down has begun, events still queued (a late arrival, a
    // queued click) are not handled: nothing may touch the closing windows.
    if (unloading)
        return;
    failureconvention::guarded(handler);
}

void frmMain::connectHandlers()
{
    // Turns a handler without parameters into a slot. The inner lambdas hold the window and the
    // member pointer by value, so they stay valid after this method returns; signal arguments,
    // such as the bool of clicked, are dropped.
    const auto on = [this](void (frmMain::*handler)()) {
        return [this, handler] { wire([this, handler] { (this->*handler)(); }); };
    };
    connect(cmdQuit, &QPushButton::clicked, this, on(&frmMain::cmdQuit_Click));
    connect(cmdOptions, &QPushButton::clicked, this, on(&frmMain::cmdOptions_Click));
    connect(cmdAbout, &QPushButton::clicked, this, on(&frmMain::cmdAbout_Click));
    connect(cmdInstall, &QPushButton::clicked, this, on(&frmMain::cmdInstall_Click));

    // An option's click is its becoming selected, by mouse, keyboard or focus.
    const auto onSelected = [this, on](OptionButton *optionButton, void (frmMain::*handler)()) {
        // Changing from HN to UM emits toggled twice, false from HN and true from UM. Only the
        // true one runs a handler, so the list is filled once.
        connect(optionButton, &QRadioButton::toggled, this, [handler, on](bool selected) {
            if (selected)
                on(handler)();
        });
    };
    // optTF has no handler: selecting it changes nothing else in the window.
    onSelected(optXWA, &frmMain::optXWA_Click);
    onSelected(optBTypeHN, &frmMain::optBTypeHN_Click);
    onSelected(optBTypeUM, &frmMain::optBTypeUM_Click);
    onSelected(optBTypeFRS, &frmMain::optBTypeFRS_Click);
    onSelected(optBTypeSOLM, &frmMain::optBTypeSOLM_Click);

    // Queued: the rendering starts after the click's own mouse handling.
    connect(lstBatNum, &BattleNumberList::entryChosen, this, on(&frmMain::lstBatNum_Click),
            Qt::QueuedConnection);

    connect(Winsock, &QTcpSocket::connected, this, on(&frmMain::Winsock_Connect));
    connect(Winsock, &QTcpSocket::readyRead, this, on(&frmMain::Winsock_DataArrival));
    // The error code has to reach the handler, so this connection cannot use the helper for
    // handlers without parameters.
    connect(Winsock, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        wire([this, error] { Winsock_Error(error); });
    });
    connect(Winsock, &QTcpSocket::disconnected, this, on(&frmMain::Winsock_Close));

    // Capturing by reference is sound here because wire runs the body before the slot returns.
    connect(Download, &BattleInstaller::statusChanged, this,
            [this](const QString &text) { wire([&] { setStatus(text); }); });
    // Passes the label's present text back in, so only the tooltip and the accessible description
    // change.
    connect(Download, &BattleInstaller::detailChanged, this,
            [this](const QString &detail) { wire([&] { setStatus(lblStatus->text(), detail); }); });
    connect(Download, &BattleInstaller::failed, this,
            [this](const InstallFailure &failure) { wire([&] { showInstallFailure(failure); }); });
    connect(Download, &BattleInstaller::finished, this, on(&frmMain::finishInstall));
}

void frmMain::setPump(std::function<void()> pump) { m_pump = std::move(pump); }

void frmMain::setConfirmation(Confirmation confirmation) { m_confirmation = std::move(confirmation); }

void frmMain::setNotice(Notice notice) { m_notice = std::move(notice); }

// Each call replaces the tooltip as well. Without a toolTip argument the text itself is used, so a
// detail from an earlier status does not linger.
void frmMain::setStatus(const QString &text, const QString &toolTip)
{
    lblStatus->setText(text);
    // Two short lines hold the label; the whole text can be read here.
    const QString whole = toolTip.isEmpty() ? text : toolTip;
    lblStatus->setToolTip(plainToolTip(whole));
    tellStatus(text, whole);
}

// A screen reader hears each status as it comes, politely: the label's
// accessible name changes, which interrupts nothing. The byte counts of the
// list's arrivals are one running text: their run is heard once, at its
// first count, while the label shows each.
void frmMain::tellStatus(const QString &text, const QString &whole)
{
    // Set on its own: the tooltip is markup.
    if (lblStatus->accessibleDescription() != whole)
        lblStatus->setAccessibleDescription(whole);
    // Must match the label text for a byte count exactly, as in "Downloading 1460 bytes..."; if
    // the wording differs, each count is announced. It is static so that the pattern is built
    // once.
    static const QRegularExpression byteCount(QStringLiteral("^Downloading \\d+ bytes\\.\\.\\.$"));
    const QString heard = lblStatus->accessibleName();
    // With "Downloading 512 bytes..." as the last text heard, "Downloading 1460 bytes..." matches
    // too and the name stays. Any other status replaces the name, after which a new run of counts
    // is heard again at its first.
    if (text == heard || (byteCount.match(text).hasMatch() && byteCount.match(heard).hasMatch()))
        return;
    lblStatus->setAccessibleName(text);
}

void frmMain::setStatusColour(const QColor &textColour) { colour(lblStatus, textColour); }

// Start-up that may fail. The connection is the last step, so a Failure from the settings leaves
// before any network traffic begins.
void frmMain::Form_Load()
{
    modStuff::programVersion = QStringLiteral("2.3");
    setWindowTitle(QStringLiteral("Orrim Battle Installer v") + modStuff::programVersion);

    about = new frmAbout(this);
    about->setWindowTitle(QStringLiteral("About Orrim Battle Installer v") + modStuff::programVersion);
    connect(about, &frmAbout::picAboutClicked, this, [this] { wire([this] { picAbout_Click(); }); });

    modStuff::appDir = m_setup.appDir;

    // No separator is added, because appDir already ends in one.
    const QString settingsPath = modStuff::appDir + QStringLiteral("config.txt");
    const SettingsLines settings = settingsfile::read(settingsPath);

    // Must come before applyTickerSetting, which writes into this window's controls.
    createOptionsWindow();
    applyTickerSetting(settings.tickerDelay, settingsPath);

    txtInstallLocation->setText(settings.installLocation);
    lblLastUpdate->setText(settings.lastUpdate);

    // Returns before the connection stands. The outcome arrives later through the event loop, in
    // Winsock_Connect or Winsock_Error.
    Winsock->connectToHost(m_setup.server.host, m_setup.server.port);
}

// Carries the ticker line of the settings into the Options window and the shared delay. Exactly 1
// means the ticker type is unchecked, its delay box disabled and the delay 1. Above 1, the delay
// is taken over and shown. A value below 1 meets neither condition and leaves both the window and
// the delay as they were.
void frmMain::applyTickerSetting(const QString &line4, const QString &settingsPath)
{
    const double value = settingsfile::tickerDelayValue(line4, settingsPath);
    if (value == 1) {
        options->chkTickerType->setChecked(false);
        options->txtDelay->setEnabled(false);
        modStuff::tickerDelay = 1;
    }
    if (value > 1) {
        modStuff::tickerDelay = settingsfile::tickerDelayOf(value, line4, settingsPath);
        QString trimmed = line4;
        // Strips spaces alone, so " 50 " is shown as "50"; tabs would stay, unlike with
        // QString::trimmed.
        while (trimmed.startsWith(u' '))
            trimmed.remove(0, 1);
        while (trimmed.endsWith(u' '))
            trimmed.chop(1);
        options->txtDelay->setText(trimmed);
    }
}

// Saves first, while the text box and label still hold the values, then stops the clients. If the
// write throws, the steps below it do not run.
void frmMain::Form_Unload()
{
    const QString path = modStuff::appDir + QStringLiteral("config.txt");
    settingsfile::write(path, settingsfile::compose(txtInstallLocation->text(), lblLastUpdate->text(),
                                                    modStuff::tickerDelay, path));
    // Must be set before the clients are stopped: closing the socket can emit disconnected at
    // once, and Winsock_Close would then report the list as cut short.
    unloading = true;
    Download->abandon();
    Winsock->close();
}

void frmMain::cmdQuit_Click()
{
    // Closing the main window closes the Options and About windows first.
    close();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // A further close event after shut-down is just accepted; otherwise the settings would be
    // written and ended emitted a second time.
    if (m_shutDown) {
        event->accept();
        return;
    }
    // However the window closes, the other two close with it.
    if (options)
        options->closeForGood();
    if (about)
        about->closeForGood();
    // A Failure does not come back from here: endWithFailure ends the program, so ended is not
    // emitted.
    failureconvention::guarded([this] { Form_Unload(); });
    m_shutDown = true;
    event->accept();
    emit ended();
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centring and the first focus belong to the first show; a later one must not move a window
    // that the user has placed.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (const QScreen *shownOn = screen()) {
        // The frame geometry includes the title bar, so the window is centred as seen. On an
        // available area of 1920 x 1040 at the origin, a 460 x 340 frame gets its top left corner
        // at 730, 350.
        QRect frame = frameGeometry();
        frame.moveCenter(shownOn->availableGeometry().center());
        move(frame.topLeft());
    }
    activateWindow();
    // The first control of the focus order takes the focus, and an option
    // that takes the focus becomes selected (also without a window manager,
    // where the window may never become active).
    optBTypeHN->setFocus(Qt::TabFocusReason);
    // Does the selecting when the focus has not done it. RefreshBattleList later reads this choice
    // to decide which division's battles to list.
    if (!optBTypeHN->isChecked())
        optBTypeHN->setChecked(true);
}

void frmMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Takes its height in twips and draws from 60 to 6680, nearly the full width of 6720.
    const auto rule = [&painter](int y, const QColor &lineColour) {
        painter.setPen(lineColour);
        painter.drawLine(twipsToPixels(60), twipsToPixels(y), twipsToPixels(6680), twipsToPixels(y));
    };
    // In each pair a light line lies just below a dark one, which gives the edge an engraved look.
    rule(120, QColor(128, 128, 128));  // Line1
    rule(135, QColor(224, 224, 224));  // Line2
    rule(4440, QColor(128, 128, 128)); // Line4
    rule(4455, QColor(224, 224, 224)); // Line3
}

// Called at start-up and again from cmdOptions_Click after the window was discarded.
void frmMain::createOptionsWindow()
{
    options = new frmOptions(this);
    // The close box discards the window; the next "Options" makes a new one.
    connect(options, &frmOptions::discarded, this, [this] {
        // The signal comes from the window itself, whose code is still running, so it may only be
        // deleted later, from the event loop.
        if (options)
            options->deleteLater();
        // The QPointer would clear itself only at the actual deletion. Clearing it now keeps
        // cmdOptions_Click from showing a window that is about to go.
        options = nullptr;
    });
}

void frmMain::cmdOptions_Click()
{
    if (!options)
        createOptionsWindow();
    options->show();
    // show does nothing for a window that is already open; these two bring it forward from behind
    // others.
    options->raise();
    options->activateWindow();
}

// Runs inside optXWA's own toggled signal. Selecting optTF makes optXWA emit toggled again, with
// false, which connectHandlers filters out, so this does not call itself.
void frmMain::optXWA_Click()
{
    // Only Tie Fighter can be chosen. An exclusive group keeps one option
    // selected, so selecting optTF is what deselects optXWA.
    optTF->setChecked(true);
}

// exec runs its own event loop, so other handlers of this window can run before this returns.
void frmMain::tell(const QString &text, const QString &title)
{
    if (m_notice) {
        m_notice(text, title);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Enter takes Yes, the default button. Escape or the close box counts as No, since No is the box's
// only rejecting button.
bool frmMain::confirm(const QString &prompt, const QString &title)
{
    if (m_confirmation)
        return m_confirmation(prompt, title);
    QMessageBox box(QMessageBox::NoIcon, title, prompt, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

#pragma once

#include "catalogue/battlecatalogue.h"
#include "common/battleserver.h"
#include "ticker/tickerprofile.h"

#include <QAbstractSocket>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class BattleInstaller;
struct InstallFailure;
class BattleNumberList;
class OptionButton;
class PictureBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class frmAbout;
class frmOptions;

// What the program is started with: where it lives and which server it asks.
struct MainWindowSetup {
    QString appDir; // the program's directory, separator appended
    BattleServer server;
};

// The main window and owner of the run-time data. Its handlers carry the
// names of their control and event.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(MainWindowSetup setup, QWidget *parent = nullptr);
    ~frmMain() override;

    // Controls.
    QGroupBox *fraOptions = nullptr;
    PictureBox *picBInfo = nullptr;
    QGroupBox *fraExecute = nullptr;
    QPushButton *cmdAbout = nullptr;
    QPushButton *cmdOptions = nullptr;
    QPushButton *cmdInstall = nullptr;
    QGroupBox *fraNetwork = nullptr;
    QPushButton *cmdQuit = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lblLastUpdate = nullptr;
    QLabel *Label2 = nullptr;
    QGroupBox *fraBattleNum = nullptr;
    BattleNumberList *lstBatNum = nullptr;
    QGroupBox *fraPlatform = nullptr;
    QLineEdit *txtInstallLocation = nullptr;
    OptionButton *optTF = nullptr;
    OptionButton *optXWA = nullptr;
    QLabel *Label5 = nullptr;
    QGroupBox *fraBaTyTF = nullptr;
    OptionButton *optBTypeSOLM = nullptr;
    OptionButton *optBTypeFRS = nullptr;
    OptionButton *optBTypeUM = nullptr;
    OptionButton *optBTypeHN = nullptr;
    QLabel *lblNumBattles = nullptr;

    // Non-visual members.
    QTcpSocket *Winsock = nullptr;
    BattleInstaller *Download = nullptr;

    // The other two windows.
    frmAbout *about = nullptr;
    QPointer<frmOptions> options;

    // Run-time data.
    BattleCatalogue catalogue;
    bool unloading = false;
    QString receiveBuffer;
    TickerCounter panelTickerPos;
    TickerCounter aboutTickerPos;

    // Start-up and shut-down. Form_Load throws a Failure when the settings
    // cannot be used; Form_Unload when they cannot be written.
    void Form_Load();
    void Form_Unload();

    void cmdQuit_Click();
    void cmdOptions_Click();
    void optXWA_Click();
    void optBTypeHN_Click();
    void optBTypeUM_Click();
    void optBTypeFRS_Click();
    void optBTypeSOLM_Click();
    void RefreshBattleList();

    void Winsock_Connect();
    void Winsock_DataArrival();
    void Winsock_Error(QAbstractSocket::SocketError error);
    void Winsock_Close();
    void ParseBattleDocument(const QString &receivedText);

    void lstBatNum_Click();
    void cmdAbout_Click();
    void picAbout_Click();

    void cmdInstall_Click();

    // Seams for tests: the ticker's event-queue pump, the Yes/No box and
    // the box that tells of a failed installation.
    using Confirmation = std::function<bool(const QString &prompt, const QString &title)>;
    using Notice = std::function<void(const QString &text, const QString &title)>;
    void setPump(std::function<void()> pump);
    void setConfirmation(Confirmation confirmation);
    void setNotice(Notice notice);

    bool hasShutDown() const { return m_shutDown; }

signals:
    // Shut-down has run: the program ends now.
    void ended();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void createOptionsWindow();
    void applyTickerSetting(const QString &line4, const QString &settingsPath);
    void fillBattleList(std::optional<qint16> count);
    // The tooltip holds the whole text where the label shows a short one.
    void setStatus(const QString &text, const QString &toolTip = QString());
    void tellStatus(const QString &text, const QString &whole);
    void setStatusColour(const QColor &colour);
    void showReceptionError(const QString &description);
    void showInstallFailure(const InstallFailure &failure);
    void finishInstall();
    bool confirm(const QString &prompt, const QString &title);
    std::function<void()> tickerPump();
    void tell(const QString &text, const QString &title);
    template <typename Handler>
    void wire(Handler handler);

    MainWindowSetup m_setup;
    std::function<void()> m_pump;
    Confirmation m_confirmation;
    Notice m_notice;
    QColor m_connectionColour;     // the status colour the connection last set
    bool m_receptionEnded = false; // the document arrived, or its reception failed
    bool m_shownOnce = false;
    bool m_shutDown = false;
};

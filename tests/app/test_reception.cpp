#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "support/battledocuments.h"
#include "support/programfolder.h"
#include "support/scriptedserver.h"

#include <QLabel>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const QColor Olive(128, 128, 0);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

} // namespace

class TestReception : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void requestBytes();
    void oneArrival();
    void severalArrivalsShowTheirOwnCounts();
    void textAfterTheMarkerIsKept();
    void markerSplitAcrossArrivals();
    void oneByteAtATime();
    void errorAfterSomeData();
    void resetMidDocument();
    void closeBeforeTheMarker();
    void connectionRefused();
    void serverThatNeverAnswers();
    void longReplyWithoutMarkerIsCutShort();
    void documentBreakingALimit();
    void divisionChosenBeforeTheDocument();
    void noDivisionSelectedWhenTheParseEnds();

private:
    frmMain *start(const QString &setting);
    QString status() const { return m_window->lblStatus->text(); }
    QColor statusColour() const { return m_window->lblStatus->palette().color(QPalette::WindowText); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<frmMain> m_window;
};

frmMain *TestReception::start(const QString &setting)
{
    m_folder = std::make_unique<ProgramFolder>();
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting(setting)});
    m_window->Form_Load();
    m_window->show();
    return m_window.get();
}

void TestReception::cleanup()
{
    m_window.reset();
    m_server.reset();
    m_folder.reset();
}

void TestReception::requestBytes()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    QCOMPARE(m_server->received(), QByteArray("GET http://" + m_server->setting().toLatin1()
                                              + "/~tavik/binfo.txt HTTP/1.0\r\n"
                                                "Accept: */*\r\nAccept: text/html\r\n\r\n"));
    QCOMPARE(status(), QStringLiteral("Connected, sending request..."));
    QCOMPARE(statusColour(), Green);
}

void TestReception::oneArrival()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    QVERIFY(!m_window->lstBatNum->isEnabled());
    m_server->send(sampleReply());
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(statusColour(), Green);
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("2026-12-20 18:30"));
    QVERIFY(m_window->lstBatNum->isEnabled());
    // HN was selected when the window was first shown; the parse refilled it.
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("2 battles"));
    QCOMPARE(m_window->lstBatNum->count(), 2);
    QCOMPARE(m_window->catalogue.table(DivisionId::UM).records[1].Plot, QString::fromUtf8("Scan the µnebula."));
    QCOMPARE(m_window->receiveBuffer, QString::fromLatin1(sampleReply()));
}

void TestReception::severalArrivalsShowTheirOwnCounts()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = sampleReply();
    m_server->send(reply.first(100));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 100 bytes..."));
    m_server->send(reply.sliced(100, 50));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 50 bytes..."));
    QVERIFY(m_window->lstBatNum->count() == 0 && !m_window->lstBatNum->isEnabled());
    m_server->send(reply.sliced(150));
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("2 battles"));
}

void TestReception::textAfterTheMarkerIsKept()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = battleReply("stamp", {}, "trailing words");
    m_server->send(reply);
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QVERIFY(m_window->receiveBuffer.endsWith(QStringLiteral("---END OF FILE---\r\ntrailing words")));
}

void TestReception::markerSplitAcrossArrivals()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = sampleReply();
    const qsizetype split = reply.indexOf("END OF") + 3;
    m_server->send(reply.first(split));
    QTRY_COMPARE(status(), QStringLiteral("Downloading %1 bytes...").arg(split));
    m_server->send(reply.sliced(split));
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("2 battles"));
    QCOMPARE(m_window->receiveBuffer, QString::fromLatin1(reply));
}

void TestReception::oneByteAtATime()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray reply = sampleReply();
    for (char byte : reply) {
        m_server->send(QByteArray(1, byte));
        QTest::qWait(1);
    }
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    // The arrival that completed the marker closed the connection.
    const qsizetype markerEnd = reply.indexOf("---END OF FILE---") + 17;
    QCOMPARE(m_window->receiveBuffer, QString::fromLatin1(reply.first(markerEnd)));
    QCOMPARE(m_window->lstBatNum->count(), 2);
}

void TestReception::errorAfterSomeData()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(sampleReply().first(120));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 120 bytes..."));
    m_server.reset(); // the server goes away mid-document
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY(status().startsWith(QStringLiteral("Error: ")));
    QCOMPARE(m_window->receiveBuffer.size(), 120);
    QVERIFY(!m_window->lstBatNum->isEnabled());
}

void TestReception::resetMidDocument()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(sampleReply().first(200));
    QTRY_COMPARE(status(), QStringLiteral("Downloading 200 bytes..."));
    m_server->resetConnection();
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY2(status().startsWith(QStringLiteral("Error: ")), qPrintable(status()));
    QCOMPARE(m_window->receiveBuffer.size(), 200);
    QVERIFY(!m_window->lstBatNum->isEnabled());
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("never"));
}

void TestReception::closeBeforeTheMarker()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send("HTTP/1.0 404 Not Found\r\n\r\nno such file\r\n");
    m_server->closeConnection();
    QTRY_COMPARE(status(), QStringLiteral("Error: The battle list was cut short."));
    QCOMPARE(statusColour(), Red);
    QVERIFY(!m_window->lstBatNum->isEnabled());
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("never"));
}

void TestReception::connectionRefused()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now
    start(QStringLiteral("127.0.0.1:%1").arg(port));
    QTRY_COMPARE(statusColour(), Red);
    QCOMPARE(status(), QStringLiteral("Error: Connection refused"));
    QVERIFY(!m_window->lstBatNum->isEnabled());
}

void TestReception::serverThatNeverAnswers()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    QTest::qWait(300);
    QCOMPARE(status(), QStringLiteral("Connected, sending request..."));
    QCOMPARE(statusColour(), Green);
    // The window still answers: a division can be chosen meanwhile.
    m_window->optBTypeUM->click();
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("0 battles"));
}

void TestReception::longReplyWithoutMarkerIsCutShort()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    const QByteArray line(1023, 'x');
    for (int i = 0; i < 1024; ++i) // 1 MB, no marker
        m_server->send(line + "\n");
    QTRY_COMPARE(statusColour(), Red);
    QCOMPARE(status(), QStringLiteral("Error: The battle list is too long."));
    // Reading stopped soon after the limit: the buffer holds at most one more arrival.
    QVERIFY(m_window->receiveBuffer.size() < 32766 + 70000);
    QVERIFY(!m_window->lstBatNum->isEnabled());
}

void TestReception::documentBreakingALimit()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_server->send(battleReply("2026-12-21 07:00", {"1|Halcyne|Good|a|b|c|d", "x|Halcyne|Bad slot|a|b|c|d"}));
    QTRY_COMPARE(statusColour(), Red);
    QVERIFY2(status().startsWith(QStringLiteral("Error: ")), qPrintable(status()));
    // What came before the breach stays, and the list agrees with it.
    QCOMPARE(m_window->lblLastUpdate->text(), QStringLiteral("2026-12-21 07:00"));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("1 battles"));
    QVERIFY(m_window->lstBatNum->isEnabled());
}

void TestReception::divisionChosenBeforeTheDocument()
{
    m_server = std::make_unique<ScriptedServer>();
    start(m_server->setting());
    QVERIFY(m_server->waitForRequest());
    m_window->optBTypeUM->click();
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("0 battles"));
    m_server->send(sampleReply());
    QTRY_COMPARE(status(), QStringLiteral("Data retrieved."));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral("1 battles"));
    QCOMPARE(m_window->lstBatNum->count(), 1);
    QCOMPARE(m_window->lstBatNum->item(0)->text(), QStringLiteral("1"));
}

void TestReception::noDivisionSelectedWhenTheParseEnds()
{
    // Before the window is first shown no division is selected.
    m_folder = std::make_unique<ProgramFolder>();
    m_window = std::make_unique<frmMain>(MainWindowSetup{m_folder->appDir(), BattleServer::fromSetting("127.0.0.1:1")});
    m_window->Form_Load();
    m_window->ParseBattleDocument(QString::fromLatin1(sampleReply()));
    QCOMPARE(m_window->lblNumBattles->text(), QStringLiteral(" battles"));
    QCOMPARE(m_window->lstBatNum->count(), 0);
    QVERIFY(m_window->lstBatNum->isEnabled());
}

QTEST_MAIN(TestReception)
#include "test_reception.moc"

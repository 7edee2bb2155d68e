// The ticker's pump as the event loop really runs it: a rendering started
// from the delivery of a posted event (the battle list's queued click) must
// still let the window repaint between characters.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "support/paintcounter.h"
#include "support/programfolder.h"
#include "ticker/picturebox.h"
#include "ticker/tickerrenderer.h"

#include <QMap>
#include <QtTest>

#include <memory>

namespace {

const BattleServer NoServer = BattleServer::fromSetting(QStringLiteral("127.0.0.1:1"));

// HN 2 as the panel types it; HN 1 is never filled.
const BattleRecord dawn{QStringLiteral("Dawn"), QStringLiteral("Vel"), QStringLiteral("3"), QStringLiteral("No"),
                        QStringLiteral("Hold.")};
const QString dawnShown = QString::fromUtf8("µHalcyne Battle 2\rTitle: ×Dawn\rµCreator: ×Vel\rµRating: ×3\r"
                                            "µVega: ×No\rµPlot: ×Hold.");

// Records the events it gets, and runs a pump inside the one that asks for it.
class Receiver : public QObject {
public:
    static constexpr QEvent::Type waiting = QEvent::User;
    static constexpr QEvent::Type pumping = QEvent::Type(QEvent::User + 1);

    QList<QEvent::Type> received;
    QList<QEvent::Type> receivedBeforeThePumpReturned;

    bool event(QEvent *event) override
    {
        received.append(event->type());
        if (event->type() == pumping) {
            TickerRenderer::processPendingEvents();
            receivedBeforeThePumpReturned = received;
        }
        return QObject::event(event);
    }
};

} // namespace

class TestTickerPump : public QObject {
    Q_OBJECT

private slots:
    void pumpInsideAPostedEventDeliversWhatWaitedBehindIt();
    void panelIsPaintedAsItIsTyped_data();
    void panelIsPaintedAsItIsTyped();
};

void TestTickerPump::pumpInsideAPostedEventDeliversWhatWaitedBehindIt()
{
    // A repaint request waits at low priority; an event posted after it at
    // normal priority is delivered first and pumps. Nothing is posted while
    // it pumps, so only the pump itself can deliver the waiting event.
    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(Receiver::waiting), Qt::LowEventPriority);
    QCoreApplication::postEvent(&receiver, new QEvent(Receiver::pumping));
    QCoreApplication::processEvents();
    QCOMPARE(receiver.receivedBeforeThePumpReturned, (QList<QEvent::Type>{Receiver::pumping, Receiver::waiting}));
    QCOMPARE(receiver.received, (QList<QEvent::Type>{Receiver::pumping, Receiver::waiting}));
}

void TestTickerPump::panelIsPaintedAsItIsTyped_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("delayLine");
    // A press and release that arrive together: the press's repaint of the
    // list is still waiting when the queued click starts the rendering.
    QTest::newRow("click, press and release together") << "click" << QByteArray(" 0 ");
    QTest::newRow("click, press and release together, delay 2") << "click" << QByteArray(" 2 ");
    QTest::newRow("click, press handled before the release") << "press, then release" << QByteArray(" 0 ");
    QTest::newRow("Down key, press and release together") << "Down" << QByteArray(" 0 ");
}

void TestTickerPump::panelIsPaintedAsItIsTyped()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, delayLine);
    ProgramFolder folder("c:\\tiecd\r\nnever\r\nTF\r\n" + delayLine + "\r\n");
    frmMain window(MainWindowSetup{folder.appDir(), NoServer});
    window.Form_Load();
    DivisionTable &table = window.catalogue.table(DivisionId::HN);
    table.records[2] = dawn;
    table.count = 2;
    // Showing selects HN, which lists its two numbers.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BattleNumberList *list = window.lstBatNum;
    list->setEnabled(true);
    QCOMPARE(list->count(), 2);
    if (input == QLatin1String("Down")) {
        list->setFocus();
        list->setCurrentRow(0);
    }

    PaintCounter counter;
    window.picBInfo->installEventFilter(&counter);
    QMap<int, int> paintsAtPosition;
    window.setPump([&] {
        const int before = counter.paints;
        TickerRenderer::processPendingEvents();
        paintsAtPosition[window.panelTickerPos.position] += counter.paints - before;
    });
    QCoreApplication::processEvents();

    const QPoint entry = list->visualItemRect(list->item(1)).center();
    if (input == QLatin1String("click")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    } else if (input == QLatin1String("press, then release")) {
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, entry);
        QCoreApplication::processEvents();
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, entry);
    } else {
        QTest::keyClick(list, Qt::Key_Down);
    }
    QVERIFY(paintsAtPosition.isEmpty()); // the rendering waits for the input's own handling
    QCoreApplication::processEvents();
    QCOMPARE(int(window.panelTickerPos.position), int(dawnShown.size()) + 1);

    // Every drawn character but a line break changes the picture: the panel
    // is painted during that character's pumps, before the next one is drawn.
    QList<int> unpainted;
    for (auto pumped = paintsAtPosition.cbegin(); pumped != paintsAtPosition.cend(); ++pumped) {
        if (dawnShown.at(pumped.key() - 1) != QChar(u'\r') && pumped.value() == 0)
            unpainted.append(pumped.key());
    }
    QCOMPARE(unpainted, QList<int>{});
    QCOMPARE(paintsAtPosition.lastKey(), int(dawnShown.size()));
}

QTEST_MAIN(TestTickerPump)
#include "test_tickerpump.moc"

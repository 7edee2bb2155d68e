#include "common/checked16.h"
#include "common/failures.h"
#include "common/numbers.h"
#include "common/windows1252.h"

#include "support/failurecatch.h"

#include <QtTest>

#include <functional>

class TestCommon : public QObject {
    Q_OBJECT

private slots:
    void checkedArithmetic_data();
    void checkedArithmetic();
    void toInt16_data();
    void toInt16();
    void leadingValue_data();
    void leadingValue();
    void windows1252RoundTripsEveryByte();
    void windows1252RefusesWhatItCannotHold();
    void failuresNameThemselves();
};

void TestCommon::checkedArithmetic_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("add");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("failure");
    QTest::newRow("sum") << 2 << 3 << true << 5 << "";
    QTest::newRow("top") << 32766 << 1 << true << 32767 << "";
    QTest::newRow("past top") << 32767 << 1 << true << 0 << "Overflow";
    QTest::newRow("bottom") << -32767 << 1 << false << -32768 << "";
    QTest::newRow("past bottom") << -32768 << 1 << false << 0 << "Overflow";
    QTest::newRow("difference past top") << 32767 << -1 << false << 0 << "Overflow";
}

void TestCommon::checkedArithmetic()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, add);
    QFETCH(int, result);
    QFETCH(QString, failure);
    qint16 got = 0;
    const QString thrown = failureOf([&] {
        got = add ? checked16::add(qint16(a), qint16(b)) : checked16::subtract(qint16(a), qint16(b));
    });
    QCOMPARE(thrown, failure);
    if (failure.isEmpty())
        QCOMPARE(int(got), result);
}

void TestCommon::toInt16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("failure");
    QTest::newRow("plain") << "600" << 600 << "";
    QTest::newRow("print form") << " 600 " << 600 << "";
    QTest::newRow("negative print form") << "-5 " << -5 << "";
    QTest::newRow("line feeds around") << "\n 7\n" << 7 << "";
    QTest::newRow("tab and CR around") << "\t7\r" << 7 << "";
    QTest::newRow("explicit plus") << "+12" << 12 << "";
    QTest::newRow("half to even down") << "2.5" << 2 << "";
    QTest::newRow("half to even up") << "3.5" << 4 << "";
    QTest::newRow("negative half") << "-2.5" << -2 << "";
    QTest::newRow("just below half") << "2.49" << 2 << "";
    QTest::newRow("exponent") << "1e3" << 1000 << "";
    QTest::newRow("exponent with sign") << "25E-1" << 2 << "";
    QTest::newRow("top") << "32767" << 32767 << "";
    QTest::newRow("rounds to top") << "32767.4" << 32767 << "";
    QTest::newRow("rounds past top") << "32767.5" << 0 << "Overflow";
    QTest::newRow("bottom") << "-32768" << -32768 << "";
    QTest::newRow("past bottom") << "-32769" << 0 << "Overflow";
    QTest::newRow("huge") << "40000" << 0 << "Overflow";
    QTest::newRow("beyond double") << "1e999" << 0 << "Overflow";
    QTest::newRow("below double") << "1e-999" << 0 << "";
    QTest::newRow("empty") << "" << 0 << "Type mismatch";
    QTest::newRow("blanks only") << "   " << 0 << "Type mismatch";
    QTest::newRow("letters") << "abc" << 0 << "Type mismatch";
    QTest::newRow("number then letters") << "5abc" << 0 << "Type mismatch";
    QTest::newRow("inner blank") << "5 0" << 0 << "Type mismatch";
    QTest::newRow("thousands separator") << "1,000" << 0 << "Type mismatch";
    QTest::newRow("decimal comma") << "2,5" << 0 << "Type mismatch";
    QTest::newRow("hexadecimal") << "0x10" << 0 << "Type mismatch";
    QTest::newRow("trailing point") << "5." << 0 << "Type mismatch";
    QTest::newRow("leading point") << ".5" << 0 << "Type mismatch";
    QTest::newRow("two points") << "1.2.3" << 0 << "Type mismatch";
    QTest::newRow("bare exponent") << "1e" << 0 << "Type mismatch";
    QTest::newRow("sign only") << "-" << 0 << "Type mismatch";
}

void TestCommon::toInt16()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, failure);
    qint16 got = 0;
    QCOMPARE(failureOf([&] { got = numbers::toInt16(text); }), failure);
    if (failure.isEmpty())
        QCOMPARE(int(got), value);
}

void TestCommon::leadingValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("number") << "42" << 42.0;
    QTest::newRow("blanks tabs line feeds skipped") << " \t\n 12abc" << 12.0;
    QTest::newRow("fraction") << "0.5" << 0.5;
    QTest::newRow("stops at second point") << "1.5.7" << 1.5;
    QTest::newRow("point without digits") << "5.x" << 5.0;
    QTest::newRow("exponent") << "2e2|x" << 200.0;
    QTest::newRow("incomplete exponent") << "2e+" << 2.0;
    QTest::newRow("negative") << "-3 battles" << -3.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign alone") << "-x" << 0.0;
    QTest::newRow("leading point is no number") << ".5" << 0.0;
    QTest::newRow("comma stops") << "1,000" << 1.0;
}

void TestCommon::leadingValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(numbers::leadingValue(text), value);
}

void TestCommon::windows1252RoundTripsEveryByte()
{
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all.append(char(byte));
    const QString text = windows1252::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0x80], QChar(0x20AC)); // euro sign
    QCOMPARE(text[0xB5], QChar(0x00B5)); // the ticker's two markers
    QCOMPARE(text[0xD7], QChar(0x00D7));
    const auto back = windows1252::encode(text);
    QVERIFY(back.has_value());
    QCOMPARE(*back, all);
}

void TestCommon::windows1252RefusesWhatItCannotHold()
{
    QVERIFY(!windows1252::encode(QString::fromUtf8("c:\\游戏")).has_value());
    QVERIFY(!windows1252::canEncode(QString(QChar(0x0100))));
    QVERIFY(windows1252::canEncode(QString::fromUtf8("c:\\Spiele µ×€")));
}

void TestCommon::failuresNameThemselves()
{
    QCOMPARE(OverflowFailure().name(), QString("Overflow"));
    QCOMPARE(TypeMismatchFailure().name(), QString("Type mismatch"));
    QCOMPARE(FileNotFoundFailure("/x/config.txt").name(), QString("File not found: /x/config.txt"));
    QCOMPARE(InputPastEndOfFileFailure("/x/config.txt").name(),
             QString("Input past end of file: /x/config.txt"));
    QCOMPARE(QString::fromUtf8(OverflowFailure().what()), QString("Overflow"));
}

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"

/*
 * Checks the helpers that turn text and numbers into each other and that word failures: 16-bit
 * arithmetic, number parsing, the Windows-1252 code page, failure texts and quoted text. Most
 * tests are tables, where a _data slot adds the rows and the slot of the same name runs once per
 * row. Where a conversion may fail, the row holds the expected failure name, or an empty one for
 * success, and failureOf turns what was thrown into text to compare with it. The global operator
 * new is replaced for the whole test program, so that one test can read a counter before and after
 * the conversions.
 */
#include "common/checked16.h"
#include "common/failures.h"
#include "common/numbers.h"
#include "common/quotedtext.h"
#include "common/windows1252.h"

#include "support/failurecatch.h"

#include <QtTest>

#include <cstdlib>
#include <functional>
#include <new>

// Counts this thread's allocations, to show that a conversion makes none.
namespace {
// One counter per thread, so work on another thread cannot disturb a measurement.
thread_local std::size_t allocations = 0;
}

// Replaces the global operator for the whole program; the standard array form ends up here too, as
// it calls this one by default.
void *operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    // This form of operator new must not return null: callers use the result without checking it.
    throw std::bad_alloc();
}
// The memory came from malloc, so both forms of delete have to give it back with free. Replace new
// and delete only together.
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

class TestCommon : public QObject {
    Q_OBJECT

private slots:
    void checkedArithmetic_data();
    void checkedArithmetic();
    void toInt16_data();
    void toInt16();
    void leadingValue_data();
    void leadingValue();
    void conversionsAllocateNothing_data();
    void conversionsAllocateNothing();
    void windows1252MapsTheCodePage_data();
    void windows1252MapsTheCodePage();
    void windows1252RoundTripsEveryByte();
    void windows1252RefusesWhatItCannotHold();
    void failuresNameThemselves();
    void quotedText_data();
    void quotedText();
};

void TestCommon::checkedArithmetic_data()
{
    // The operands are columns of int and are narrowed in the test. Where a failure is named, the
    // result column is only a filler and is not compared.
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
    // Subtraction can also leave the range at the top: 32767 - (-1) is 32768.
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
        // Every operand in the table fits 16 bits, so these casts change nothing and an overflow
        // can only come from the operation.
        got = add ? checked16::add(qint16(a), qint16(b)) : checked16::subtract(qint16(a), qint16(b));
    });
    QCOMPARE(thrown, failure);
    // After a throw the assignment has not happened and got still holds its initial 0, which says
    // nothing about the result.
    if (failure.isEmpty())
        QCOMPARE(int(got), result);
}

void TestCommon::toInt16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("failure");
    // The whole text has to be one number, with blanks, tabs and line ends allowed around it but
    // not inside.
    QTest::newRow("plain") << "600" << 600 << "";
    QTest::newRow("print form") << " 600 " << 600 << "";
    QTest::newRow("negative print form") << "-5 " << -5 << "";
    QTest::newRow("line feeds around") << "\n 7\n" << 7 << "";
    QTest::newRow("tab and CR around") << "\t7\r" << 7 << "";
    QTest::newRow("explicit plus") << "+12" << 12 << "";
    // A tie goes to the even neighbour: 2.5 gives 2, while 3.5 in the next row gives 4.
    QTest::newRow("half to even down") << "2.5" << 2 << "";
    QTest::newRow("half to even up") << "3.5" << 4 << "";
    QTest::newRow("negative half") << "-2.5" << -2 << "";
    QTest::newRow("just below half") << "2.49" << 2 << "";
    QTest::newRow("exponent") << "1e3" << 1000 << "";
    // The exponent is applied before rounding: 25E-1 is 2.5, which is a tie and gives 2.
    QTest::newRow("exponent with sign") << "25E-1" << 2 << "";
    QTest::newRow("top") << "32767" << 32767 << "";
    QTest::newRow("rounds to top") << "32767.4" << 32767 << "";
    // The range is judged after rounding. 32767.4 comes down to 32767 and fits; 32767.5 is a tie
    // whose even neighbour is 32768, one too many.
    QTest::newRow("rounds past top") << "32767.5" << 0 << "Overflow";
    QTest::newRow("bottom") << "-32768" << -32768 << "";
    QTest::newRow("past bottom") << "-32769" << 0 << "Overflow";
    QTest::newRow("huge") << "40000" << 0 << "Overflow";
    // Too large for a double is still a well-formed number, so the failure is Overflow and not
    // Type mismatch. Too small for a double, in the next row, is simply 0.
    QTest::newRow("beyond double") << "1e999" << 0 << "Overflow";
    QTest::newRow("below double") << "1e-999" << 0 << "";
    QTest::newRow("empty") << "" << 0 << "Type mismatch";
    QTest::newRow("blanks only") << "   " << 0 << "Type mismatch";
    QTest::newRow("letters") << "abc" << 0 << "Type mismatch";
    QTest::newRow("number then letters") << "5abc" << 0 << "Type mismatch";
    QTest::newRow("inner blank") << "5 0" << 0 << "Type mismatch";
    // A comma is refused both as a thousands separator and as a decimal mark.
    QTest::newRow("thousands separator") << "1,000" << 0 << "Type mismatch";
    QTest::newRow("decimal comma") << "2,5" << 0 << "Type mismatch";
    QTest::newRow("hexadecimal") << "0x10" << 0 << "Type mismatch";
    // Digits on one side of the point are enough; the rows below pair this with signs, blanks and
    // exponents.
    QTest::newRow("trailing point") << "5." << 5 << "";
    QTest::newRow("leading point, half to even") << ".5" << 0 << "";
    QTest::newRow("leading point with blanks") << " .5 " << 0 << "";
    QTest::newRow("leading point above half") << ".51" << 1 << "";
    QTest::newRow("negative leading point") << "-.5" << 0 << "";
    QTest::newRow("negative leading point past half") << "-.6" << -1 << "";
    QTest::newRow("plus and leading point") << "+.5e1" << 5 << "";
    QTest::newRow("trailing point then exponent") << "5.e3" << 5000 << "";
    QTest::newRow("trailing point then signed exponent") << "25.E-1" << 2 << "";
    QTest::newRow("leading point then exponent") << ".25e2" << 25 << "";
    // With no digit on either side of the point there is no number, whatever sign or exponent
    // accompanies it.
    QTest::newRow("point alone") << "." << 0 << "Type mismatch";
    QTest::newRow("signed point") << "-." << 0 << "Type mismatch";
    QTest::newRow("exponent alone") << "e3" << 0 << "Type mismatch";
    QTest::newRow("point then exponent") << ".e3" << 0 << "Type mismatch";
    // An exponent mark without digits spoils the whole text here, whereas leadingValue reads the
    // same text as 5.
    QTest::newRow("trailing point, bare exponent") << "5.e" << 0 << "Type mismatch";
    QTest::newRow("two points") << "1.2.3" << 0 << "Type mismatch";
    QTest::newRow("point after trailing point") << "5.." << 0 << "Type mismatch";
    QTest::newRow("point after leading point") << ".5." << 0 << "Type mismatch";
    QTest::newRow("bare exponent") << "1e" << 0 << "Type mismatch";
    QTest::newRow("exponent with a point") << "1e2.5" << 0 << "Type mismatch";
    QTest::newRow("sign only") << "-" << 0 << "Type mismatch";
    QTest::newRow("two signs") << "+-5" << 0 << "Type mismatch";
    QTest::newRow("blank after the sign") << "- 5" << 0 << "Type mismatch";
    // Only ASCII digits count, although Unicode classes these characters as decimal digits too.
    QTest::newRow("full-width digit") << QString::fromUtf8("\xef\xbc\x95") << 0 << "Type mismatch";
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\xd9\xa5") << 0 << "Type mismatch";
    // Longer than any buffer a short number would fit in.
    QTest::newRow("1000 leading zeros") << QString(1000, u'0') + "12" << 12 << "";
    // The 7 is the 1000th digit after the point, so the exponent of 1000 brings it back to exactly
    // 7. Dropping digits beyond some fixed length would lose it.
    QTest::newRow("1000 zeros after the point") << "0." + QString(999, u'0') + "7e1000" << 7 << "";
    // 3 followed by 899 zeros is far beyond a double, but e-899 scales it back to 3, so digits and
    // exponent have to be weighed together.
    QTest::newRow("900 digits, scaled back") << "3" + QString(899, u'0') + "e-899" << 3 << "";
    QTest::newRow("900 digits with a fraction") << "1" + QString(899, u'0') + ".5e-899" << 1 << "";
    QTest::newRow("900 digits") << "1" + QString(899, u'0') << 0 << "Overflow";
    QTest::newRow("below double, written out") << "0." + QString(400, u'0') + "1" << 0 << "";
    // The negative exponent takes off a single power of ten: 1e400 becomes 1e399, still beyond the
    // largest double of about 1.8e308.
    QTest::newRow("beyond double despite e-") << "1" + QString(400, u'0') + "e-1" << 0 << "Overflow";
    QTest::newRow("900 digits below double") << "-0." + QString(900, u'0') + "1" << 0 << "";
    QTest::newRow("900 digits beyond double despite e-") << "1" + QString(900, u'0') + "e-1" << 0 << "Overflow";
    // Leading zeros in an exponent do not count: forty of them and a 4 still mean 1e4, which is
    // 10000.
    QTest::newRow("long exponent") << "1e" + QString(40, u'0') + "4" << 10000 << "";
    // This exponent does not fit a 64-bit integer, so reading it must not wrap round to some small
    // value.
    QTest::newRow("exponent past any limit") << "1e99999999999999999999" << 0 << "Overflow";
    // Zero stays zero under any exponent, so a huge exponent alone must not be taken for an
    // overflow.
    QTest::newRow("zero with a huge exponent") << "0e99999999999999999999" << 0 << "";
    QTest::newRow("negative exponent past any limit") << "-7e-99999999999999999999" << 0 << "";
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
    // There is no failure column: this conversion takes the longest number at the front, ignores
    // the rest, and gives 0 when there is none.
    QTest::newRow("number") << "42" << 42.0;
    QTest::newRow("blanks tabs line feeds skipped") << " \t\n 12abc" << 12.0;
    // Unlike blanks, tabs and line feeds, a carriage return is not skipped, so the number behind
    // it is not reached. toInt16 does accept one around its number.
    QTest::newRow("carriage return not skipped") << "\r5" << 0.0;
    QTest::newRow("carriage return after blanks") << " \n\r5" << 0.0;
    QTest::newRow("fraction") << "0.5" << 0.5;
    QTest::newRow("stops at second point") << "1.5.7" << 1.5;
    QTest::newRow("point without digits") << "5.x" << 5.0;
    QTest::newRow("exponent") << "2e2|x" << 200.0;
    // An exponent without digits is left unread and the number before it stands, giving 2.
    QTest::newRow("incomplete exponent") << "2e+" << 2.0;
    QTest::newRow("negative") << "-3 battles" << -3.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign alone") << "-x" << 0.0;
    // Reading stops at the comma and yields 1, where toInt16 refuses the same text.
    QTest::newRow("comma stops") << "1,000" << 1.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("negative leading point") << "-.5 left" << -0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("trailing point then exponent") << "5.e3x" << 5000.0;
    QTest::newRow("trailing point, bare exponent") << "5.e" << 5.0;
    QTest::newRow("leading point then exponent") << ".5E+1|" << 5.0;
    QTest::newRow("second point after trailing point") << "5..2" << 5.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("point then letters") << ".x" << 0.0;
    QTest::newRow("point then exponent") << ".e3" << 0.0;
    QTest::newRow("signed point") << "+.e" << 0.0;
    QTest::newRow("exponent alone") << "e3" << 0.0;
    QTest::newRow("900 digits, scaled back") << "4" + QString(899, u'0') + "e-899 battles" << 4.0;
}

void TestCommon::leadingValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a tiny relative difference, but an expected 0 is matched only by 0.
    QCOMPARE(numbers::leadingValue(text), value);
}

void TestCommon::conversionsAllocateNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("whole");
    QTest::addColumn<double>("leading");
    // Each text has to be acceptable to both conversions, since both run on it and a failure from
    // toInt16 is not caught here.
    QTest::newRow("short") << " 600 " << 600 << 600.0;
    QTest::newRow("both points and exponent forms") << "-.5e1" << -5 << -5.0;
    // 98 zeros and "42" make 100 digits; the row below has 2000, so a buffer that moves to the
    // heap for long input would show up.
    QTest::newRow("100 digits") << QString(98, u'0') + "42" << 42 << 42.0;
    QTest::newRow("2000 digits and an exponent") << "2" + QString(1999, u'0') + "e-1999" << 2 << 2.0;
}

void TestCommon::conversionsAllocateNothing()
{
    QFETCH(QString, text);
    QFETCH(int, whole);
    QFETCH(double, leading);
    // The view is made before counting starts, so that only the conversions fall between the two
    // readings.
    const QStringView view(text);
    const std::size_t before = allocations;
    const qint16 gotWhole = numbers::toInt16(view);
    const double gotLeading = numbers::leadingValue(view);
    // Taken before the comparisons, which may allocate on their own account.
    const std::size_t made = allocations - before;
    QCOMPARE(int(gotWhole), whole);
    QCOMPARE(gotLeading, leading);
    QCOMPARE(made, std::size_t(0));
}

void TestCommon::windows1252MapsTheCodePage_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("0x00") << 0x00 << 0x0000;
    QTest::newRow("0x41 A") << 0x41 << 0x0041;
    QTest::newRow("0x7F") << 0x7F << 0x007F;
    // From 0x80 to 0x9F the code page departs from Latin-1, so these rows need a real mapping; the
    // bytes below and above that range keep their own number.
    QTest::newRow("0x80 euro sign") << 0x80 << 0x20AC;
    QTest::newRow("0x82 low quotation mark") << 0x82 << 0x201A;
    QTest::newRow("0x85 ellipsis") << 0x85 << 0x2026;
    QTest::newRow("0x8A S caron") << 0x8A << 0x0160;
    QTest::newRow("0x8C OE") << 0x8C << 0x0152;
    QTest::newRow("0x8E Z caron") << 0x8E << 0x017D;
    QTest::newRow("0x92 right single quotation mark") << 0x92 << 0x2019;
    QTest::newRow("0x96 en dash") << 0x96 << 0x2013;
    QTest::newRow("0x99 trade mark") << 0x99 << 0x2122;
    QTest::newRow("0x9F Y diaeresis") << 0x9F << 0x0178;
    QTest::newRow("0xA0 no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("0xB5 micro sign") << 0xB5 << 0x00B5;
    QTest::newRow("0xD7 multiplication sign") << 0xD7 << 0x00D7;
    QTest::newRow("0xFF y diaeresis") << 0xFF << 0x00FF;
    // Undefined in the code page: each stands for the control character of
    // its own number, so it reads back as itself.
    QTest::newRow("0x81 undefined") << 0x81 << 0x0081;
    QTest::newRow("0x8D undefined") << 0x8D << 0x008D;
    QTest::newRow("0x8F undefined") << 0x8F << 0x008F;
    QTest::newRow("0x90 undefined") << 0x90 << 0x0090;
    QTest::newRow("0x9D undefined") << 0x9D << 0x009D;
}

void TestCommon::windows1252MapsTheCodePage()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    // Count and character are given separately, so that the 0x00 row also makes an array of one
    // byte rather than an empty string.
    const QByteArray bytes(1, char(byte));
    QCOMPARE(windows1252::decode(bytes), QString(QChar(char16_t(unicode))));
    // Comparing whole optionals makes a refusal an ordinary mismatch, with no empty optional to
    // dereference.
    QCOMPARE(windows1252::encode(QString(QChar(char16_t(unicode)))), std::optional<QByteArray>(bytes));
}

void TestCommon::windows1252RoundTripsEveryByte()
{
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all.append(char(byte));
    const QString text = windows1252::decode(all);
    // One character for each byte, so the index of a character in the text is its byte value.
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0x80], QChar(0x20AC)); // euro sign
    QCOMPARE(text[0xB5], QChar(0x00B5)); // the ticker's two markers
    QCOMPARE(text[0xD7], QChar(0x00D7));
    const auto back = windows1252::encode(text);
    // QVERIFY leaves the test on failure, so the dereference below is reached only with a value.
    QVERIFY(back.has_value());
    QCOMPARE(*back, all);
}

void TestCommon::windows1252RefusesWhatItCannotHold()
{
    // One character without a byte refuses the whole text; nothing is replaced by a question mark
    // or dropped.
    QVERIFY(!windows1252::encode(QString::fromUtf8("c:\\游戏")).has_value());
    // Cut down to its low byte, U+0100 would pass as 0x00.
    QVERIFY(!windows1252::canEncode(QString(QChar(0x0100))));
    // The control characters whose bytes the code page gives to other
    // characters.
    QVERIFY(!windows1252::canEncode(QString(QChar(0x0080))));
    // Byte 0x99 is the trade mark sign, U+2122, which leaves U+0099 with no byte. U+0081 does have
    // one, because the code page leaves 0x81 undefined.
    QVERIFY(!windows1252::canEncode(QString(QChar(0x0099))));
    // U+20AD directly follows the euro sign, U+20AC, so a test for a range round it would let this
    // through.
    QVERIFY(!windows1252::encode(QString::fromUtf8("a\u20ADb")).has_value());
    QVERIFY(windows1252::canEncode(QString::fromUtf8("c:\\Spiele µ×€")));
}

void TestCommon::failuresNameThemselves()
{
    QCOMPARE(OverflowFailure().name(), QString("Overflow"));
    QCOMPARE(TypeMismatchFailure().name(), QString("Type mismatch"));
    QCOMPARE(FileNotFoundFailure("/x/config.txt").name(), QString("File not found: /x/config.txt"));
    QCOMPARE(InputPastEndOfFileFailure("Line 4 is missing.").name(), QString("Input past end of file"));
    // what() gives the same text as message(), as UTF-8 bytes.
    QCOMPARE(QString::fromUtf8(OverflowFailure().what()), QString("Overflow"));
    // A detail comes under the name, after a blank line; without one the
    // message is the name alone.
    QCOMPARE(TypeMismatchFailure().message(), QString("Type mismatch"));
    QCOMPARE(TypeMismatchFailure("Line 4 holds \"abc\".").message(),
             QString("Type mismatch\n\nLine 4 holds \"abc\"."));
    QCOMPARE(QString::fromUtf8(OverflowFailure("Line 4.").what()), QString("Overflow\n\nLine 4."));
}

void TestCommon::quotedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "abc" << "\"abc\"";
    QTest::newRow("empty") << "" << "\"\"";
    QTest::newRow("blanks kept") << " 5 " << "\" 5 \"";
    // Control characters are spelled out in brackets so that they show in a message: three by
    // name, the others as two lower-case hex digits.
    QTest::newRow("line ends and tab named") << "5\nx\r\ty" << "\"5[LF]x[CR][TAB]y\"";
    QTest::newRow("other control characters") << QString("a") + QChar(1) + QChar(0x7F) << "\"a[0x01][0x7f]\"";
    QTest::newRow("40 characters whole") << QString(40, u'9') << "\"" + QString(40, u'9') + "\"";
    // At most 40 characters are shown and the rest are counted after the closing quote, in the
    // singular for one.
    QTest::newRow("41 characters cut") << QString(41, u'9')
                                       << "\"" + QString(40, u'9') + "\" (and 1 more character)";
    // The limit applies to the characters of the original text: 42 less the 40 shown leaves 2, and
    // line ends beyond the cut are counted without being spelled out.
    QTest::newRow("a line end past the cut") << QString(40, u'a') + "\n\n" << "\"" + QString(40, u'a')
                                                                           + "\" (and 2 more characters)";
}

void TestCommon::quotedText()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    // The leading :: is needed because inside the class the plain name finds this test slot and
    // not the function under test.
    QCOMPARE(::quotedText(text), quoted);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"

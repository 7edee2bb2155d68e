/*
 * Checks how classTokenizer counts, finds, takes and joins the tokens of a delimited text, mostly
 * by table: a _data function lists arguments with the expected result, and the function it is
 * named after runs once per row. Where a table has a failure column, the call goes through
 * failureOf, and its answer is compared before any result. nextToken and pipeToken shorten the
 * QString or QStringView they are given, so their tests also check what is left. Many rows sit on
 * either side of 32767, the largest 16-bit number, past which Overflow is expected.
 */
#include "common/failures.h"
#include "text/classTokenizer.h"

#include "support/failurecatch.h"

#include <QtTest>

#include <functional>
#include <optional>

namespace {


// Table cells for optional arguments: an invalid QVariant stands for "omitted".
const QVariant omitted;

std::optional<QString> optionalText(const QVariant &cell)
{
    // QVariant("") is valid and becomes an empty string, not an absent one, so a row can tell an
    // empty toklist from one left out. The tables expect the default set for both.
    return cell.isValid() ? std::optional<QString>(cell.toString()) : std::nullopt;
}

std::optional<qint64> optionalWhole(const QVariant &cell)
{
    // Read as 64 bits, so that 32768 or -32769 reaches the tokenizer whole and the expected
    // Overflow has to come from there.
    return cell.isValid() ? std::optional<qint64>(cell.toLongLong()) : std::nullopt;
}

QString repeated(QChar c, qsizetype n) { return QString(n, c); }

// n characters: 'x' everywhere but the delimiter d at 1-based position at.
QString withDelimiterAt(qsizetype n, qsizetype at, QChar d = u'|')
{
    // at must lie in 1 to n, since it becomes an index: withDelimiterAt(5, 2) sets s[1] and gives
    // "x|xxx".
    QString s = repeated(u'x', n);
    s[at - 1] = d;
    return s;
}

const QString overflow = QStringLiteral("Overflow");

} // namespace

// Qt Test runs the private slots and pairs each with the slot of the same name plus _data, so the
// two must be renamed together. Q_OBJECT in a .cpp file also needs the generated .moc included
// after the class.
class TestTokenizer : public QObject {
    Q_OBJECT

private slots:
    void tokenCount_data();
    void tokenCount();
    void hasTokens_data();
    void hasTokens();
    void nextToken_data();
    void nextToken();
    void pipeTokenWalksABattleLine();
    void pipeTokenFindsTheFirstBar_data();
    void pipeTokenFindsTheFirstBar();
    void pipeTokenStaysInsideItsView();
    void nTokens_data();
    void nTokens();
    void lfTokens_data();
    void lfTokens();
    void nthToken_data();
    void nthToken();

private:
    // Shared by the tests and const, so they can call only const methods; progress through a text
    // shows in the argument passed in.
    const classTokenizer tokenizer{};
};

void TestTokenizer::tokenCount_data()
{
    // Names and types must match the QFETCH lines of tokenCount, and rows stream their cells in
    // this order; a mismatch shows only when the test runs.
    QTest::addColumn<QString>("s");
    QTest::addColumn<QVariant>("toklist");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("failure");
    QTest::newRow("three tokens") << "a|b|c" << QVariant("|") << 3 << "";
    QTest::newRow("adjacent delimiters") << "a||b" << QVariant("|") << 3 << "";
    QTest::newRow("delimiter alone") << "|" << QVariant("|") << 2 << "";
    QTest::newRow("empty text") << "" << QVariant("|") << 1 << "";
    QTest::newRow("default set, colon and space") << "x: y" << omitted << 3 << "";
    QTest::newRow("default set, hyphen and space") << "a-b c" << omitted << 3 << "";
    QTest::newRow("empty toklist is the default set") << "a-b c" << QVariant("") << 3 << "";
    // Ten delimiters, "\\" being one backslash, with nothing between them: the count is delimiters
    // plus one, so a character lost from the default set would lower the 11.
    QTest::newRow("every default delimiter") << ":;,. \\|/-&" << omitted << 11 << "";
    QTest::newRow("several characters are a set") << "a,b;c" << QVariant(";,") << 3 << "";
    QTest::newRow("32766 delimiters") << repeated(u'|', 32766) << QVariant("|") << 32767 << "";
    // Long texts are counted in blocks: delimiters at the ends of one, and after the last.
    QTest::newRow("delimiter last of 64") << withDelimiterAt(64, 64) << QVariant("|") << 2 << "";
    QTest::newRow("delimiter first of 65") << withDelimiterAt(65, 1) << QVariant("|") << 2 << "";
    QTest::newRow("delimiter last of 70") << withDelimiterAt(70, 70) << QVariant("|") << 2 << "";
    QTest::newRow("32766 characters, none a delimiter") << repeated(u'x', 32766) << QVariant("|") << 1 << "";
    // Here the text's length is the limit, not its number of tokens: 32766 characters without a
    // delimiter give 1, one more gives Overflow. The 0 is filler, as tokenCount compares no count
    // for a failing row.
    QTest::newRow("32767 characters") << repeated(u'x', 32767) << QVariant("|") << 0 << overflow;
    QTest::newRow("40000 characters") << repeated(u'|', 40000) << QVariant("|") << 0 << overflow;
}

void TestTokenizer::tokenCount()
{
    QFETCH(QString, s);
    QFETCH(QVariant, toklist);
    QFETCH(int, count);
    QFETCH(QString, failure);
    qint16 got = 0;
    QCOMPARE(failureOf([&] { got = tokenizer.TokenCount(s, optionalText(toklist)); }), failure);
    if (failure.isEmpty())
        QCOMPARE(int(got), count);
}

void TestTokenizer::hasTokens_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QVariant>("toklist");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("failure");
    QTest::newRow("default set, none") << "abc" << omitted << false << "";
    QTest::newRow("default set, a blank") << "a b" << omitted << true << "";
    QTest::newRow("empty text") << "" << omitted << false << "";
    QTest::newRow("given set replaces the default") << "a b" << QVariant("|") << false << "";
    QTest::newRow("empty toklist is the default set") << "a&b" << QVariant("") << true << "";
    // A delimiter at 32767 is still found. With none by then the answer is Overflow and not false,
    // and a text of 32768 fails even with its delimiter first.
    QTest::newRow("32767 characters, delimiter last") << withDelimiterAt(32767, 32767) << QVariant("|") << true << "";
    QTest::newRow("32767 characters, no delimiter") << repeated(u'x', 32767) << QVariant("|") << false << overflow;
    QTest::newRow("32768 characters, delimiter first") << withDelimiterAt(32768, 1) << QVariant("|") << false
                                                       << overflow;
}

void TestTokenizer::hasTokens()
{
    QFETCH(QString, s);
    QFETCH(QVariant, toklist);
    QFETCH(bool, has);
    QFETCH(QString, failure);
    bool got = false;
    QCOMPARE(failureOf([&] { got = tokenizer.hasTokens(s, optionalText(toklist)); }), failure);
    if (failure.isEmpty())
        QCOMPARE(got, has);
}

void TestTokenizer::nextToken_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("toklist");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("failure");
    QTest::newRow("first of three") << "a|b|c" << "|" << "a" << "b|c" << "";
    // Without a delimiter the whole text is returned and also left in place, so a caller cannot
    // loop until the text is empty. "a|" differs: its delimiter is taken, and the rest is empty.
    QTest::newRow("last token stays") << "c" << "|" << "c" << "c" << "";
    QTest::newRow("trailing delimiter") << "a|" << "|" << "a" << "" << "";
    QTest::newRow("empty text") << "" << "|" << "" << "" << "";
    QTest::newRow("leading delimiter") << "|b" << "|" << "" << "b" << "";
    QTest::newRow("carriage return stays with its line") << "one\r\ntwo" << "\n" << "one\r" << "two" << "";
    QTest::newRow("set: first of its characters ends the token") << "a,b;c" << ";," << "a" << "b;c" << "";
    QTest::newRow("set: a pair is two delimiters") << "a;,b" << ";," << "a" << ",b" << "";
    QTest::newRow("empty toklist is the default set") << "x y-z" << "" << "x" << "y-z" << "";
    // The limit is on the delimiter's position, not the text's length: a bar at 32767 still
    // splits, one at 32768 is Overflow, and 40000 characters without a bar come back whole.
    QTest::newRow("delimiter at 32767") << withDelimiterAt(32768, 32767) << "|" << repeated(u'x', 32766) << "x"
                                        << "";
    QTest::newRow("delimiter at 32768") << withDelimiterAt(32768, 32768) << "|" << "" << "" << overflow;
    QTest::newRow("no delimiter in a long text") << repeated(u'x', 40000) << "|" << repeated(u'x', 40000)
                                                 << repeated(u'x', 40000) << "";
}

void TestTokenizer::nextToken()
{
    QFETCH(QString, s);
    QFETCH(QString, toklist);
    QFETCH(QString, token);
    QFETCH(QString, rest);
    QFETCH(QString, failure);
    // The view below walks this copy while the QString call shortens s itself. It is also what
    // both are compared with after a failure, which must leave the argument unchanged.
    const QString before = s;

    // On a view of the text: the same token and rest.
    QStringView view = before;
    QStringView gotView;
    QCOMPARE(failureOf([&] { gotView = tokenizer.nextToken(view, toklist); }), failure);
    if (failure.isEmpty()) {
        QCOMPARE(gotView.toString(), token);
        QCOMPARE(view.toString(), rest);
    } else {
        QCOMPARE(view.toString(), before);
    }

    QString got;
    QCOMPARE(failureOf([&] { got = tokenizer.nextToken(s, toklist); }), failure);
    if (failure.isEmpty()) {
        QCOMPARE(got, token);
        QCOMPARE(s, rest);
    } else {
        QCOMPARE(s, before);
    }
}

void TestTokenizer::pipeTokenWalksABattleLine()
{
    QString s = QStringLiteral("a|b|c|d|e|f|g");
    QStringList fields;
    // Six calls for seven fields: each takes a field and its bar, which leaves "g" with no bar
    // after it. From then on a call returns "g" and takes nothing, as the repeated calls below
    // check.
    for (int i = 0; i < 6; ++i)
        fields << tokenizer.pipeToken(s);
    QCOMPARE(fields, QStringList({"a", "b", "c", "d", "e", "f"}));
    QCOMPARE(s, QStringLiteral("g"));
    QCOMPARE(tokenizer.pipeToken(s), QStringLiteral("g"));
    QCOMPARE(s, QStringLiteral("g"));
    QCOMPARE(tokenizer.pipeToken(s), QStringLiteral("g"));

    QString line = QStringLiteral("1|x;y|z");
    QCOMPARE(tokenizer.pipeToken(line), QStringLiteral("1"));
    QCOMPARE(tokenizer.pipeToken(line), QStringLiteral("x;y")); // only the bar delimits

    // The same walk on a view, which keeps pointing into the walked text.
    const QString text = QStringLiteral("a|b|c|d|e|f|g");
    QStringView rest = text;
    QStringList viewFields;
    for (int i = 0; i < 7; ++i)
        viewFields << tokenizer.pipeToken(rest).toString();
    QCOMPARE(viewFields, QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    QCOMPARE(rest.toString(), QStringLiteral("g"));
    // Six letters and six bars come before "g", hence index 12. The equal pointer shows that the
    // view moved along text itself and was not set on a copy.
    QCOMPARE(rest.data(), text.constData() + 12);
    QCOMPARE(tokenizer.pipeToken(rest).toString(), QStringLiteral("g"));
}

// The search compares blocks of characters at once: the bar is placed at every
// position of texts up to a little past two blocks, alone and with a second
// bar after it, and the text, the view and nextToken must all find the first.
void TestTokenizer::pipeTokenFindsTheFirstBar_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("firstBar"); // 1-based; 0 for none
    // Lengths 0 to 40 make 1641 rows: 41 without a bar, 820 with one and 780 with two. The second
    // bar needs at < n, or it would fall on the first and repeat the row before.
    for (int n = 0; n <= 40; ++n) {
        QTest::addRow("%d characters, no bar", n) << repeated(u'x', n) << 0;
        for (int at = 1; at <= n; ++at) {
            QTest::addRow("%d characters, bar at %d", n, at) << withDelimiterAt(n, at) << at;
            if (at < n) {
                QString two = withDelimiterAt(n, at);
                two[n - 1] = u'|';
                QTest::addRow("%d characters, bars at %d and %d", n, at, n) << two << at;
            }
        }
    }
}

void TestTokenizer::pipeTokenFindsTheFirstBar()
{
    QFETCH(QString, s);
    QFETCH(int, firstBar);
    // A 1-based position is also the index just after the bar: for "xx|x" firstBar is 3, the token
    // is its first 2 characters and mid(3) is "x". With 0 the whole text is the token and also
    // stays as the rest.
    const QString token = firstBar ? repeated(u'x', firstBar - 1) : s;
    const QString rest = firstBar ? s.mid(firstBar) : s;

    QString text = s;
    QCOMPARE(tokenizer.pipeToken(text), token);
    QCOMPARE(text, rest);

    QStringView view = s;
    QCOMPARE(tokenizer.pipeToken(view).toString(), token);
    QCOMPARE(view.toString(), rest);

    QString taken = s;
    // A set of just the bar must split as pipeToken does, so a change to either search is held
    // against the other.
    QCOMPARE(tokenizer.nextToken(taken, QStringLiteral("|")), token);
    QCOMPARE(taken, rest);
}

// A view into a longer text sees none of the bars around it.
void TestTokenizer::pipeTokenStaysInsideItsView()
{
    for (int n = 0; n <= 40; ++n) {
        // Bars touch the view on both sides, so a search that read a block past its end would find
        // one. For n = 3 the view covers indexes 16 to 18 of 35 characters, and since it holds no
        // bar, its size must not change.
        const QString text = repeated(u'|', 16) + repeated(u'x', n) + repeated(u'|', 16);
        QStringView view = QStringView(text).sliced(16, n);
        QCOMPARE(tokenizer.pipeToken(view).toString(), repeated(u'x', n));
        QCOMPARE(view.size(), qsizetype(n));
    }
}

void TestTokenizer::nTokens_data()
{
    // Cells must have exactly their column's type, hence the LL on each startPos: a plain int is
    // not converted.
    QTest::addColumn<qlonglong>("startPos");
    QTest::addColumn<int>("numTokens");
    QTest::addColumn<QString>("s");
    QTest::addColumn<QVariant>("toklist");
    QTest::addColumn<QVariant>("tokCount");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("failure");
    const QVariant bar("|");
    QTest::newRow("middle two") << 2LL << 2 << "a|b|c|d" << bar << omitted << "b|c" << "";
    QTest::newRow("all three") << 1LL << 3 << "a|b|c" << bar << omitted << "a|b|c" << "";
    QTest::newRow("last one") << 3LL << 1 << "a|b|c" << bar << omitted << "c" << "";
    // The last token wanted is startPos + numTokens - 1, here 4 of 3. The result is then empty,
    // without even the third token, which does exist.
    QTest::newRow("one past the count") << 3LL << 2 << "a|b|c" << bar << omitted << "" << "";
    QTest::newRow("no tokens wanted") << 1LL << 0 << "a|b|c" << bar << omitted << "" << "";
    QTest::newRow("negative number wanted") << 2LL << -1 << "a|b|c" << bar << omitted << "" << "";
    // Token numbers start at 1: of tokens 0 and 1 only "a" comes back, with no bar for token 0.
    QTest::newRow("start before the first") << 0LL << 2 << "a|b|c" << bar << omitted << "a" << "";
    QTest::newRow("joined by bars whatever the delimiter") << 1LL << 2 << "a\nb" << QVariant("\n") << omitted
                                                           << "a|b" << "";
    QTest::newRow("empty first kept token") << 1LL << 2 << "|b" << bar << omitted << "|b" << "";
    QTest::newRow("single empty kept token") << 1LL << 1 << "|b" << bar << omitted << "" << "";
    // A given tokCount is used as it stands, even when wrong. Token 5 is within 10, so the last
    // token "c" is expected again; with a count of 1 for three real tokens, token 2 is past the
    // end.
    QTest::newRow("count past the end repeats the last") << 5LL << 1 << "a|b|c" << bar << QVariant(10) << "c"
                                                         << "";
    QTest::newRow("count past the end, several") << 2LL << 3 << "a|b" << bar << QVariant(10) << "b|b|b" << "";
    QTest::newRow("count below the real one") << 2LL << 1 << "a|b|c" << bar << QVariant(1) << "" << "";
    QTest::newRow("default set when omitted") << 2LL << 2 << "a b-c" << omitted << omitted << "b|c" << "";
    QTest::newRow("default set when empty") << 3LL << 1 << "a b-c" << QVariant("") << omitted << "c" << "";
    QTest::newRow("set of several characters") << 2LL << 2 << "a;b,c" << QVariant(",;") << omitted << "b|c" << "";
    QTest::newRow("huge start") << 1000000000000LL << 1 << "a|b" << bar << omitted << "" << "";
    QTest::newRow("count of 32767 tokens") << 1LL << 1 << repeated(u'|', 32766) << bar << omitted << "" << "";
    // This text has 40000 characters, too many to be counted, so the row passes only if the given
    // 2 is used instead.
    QTest::newRow("given count spares the counting")
        << 2LL << 1 << QString("a|" + repeated(u'x', 39998)) << bar << QVariant(2) << repeated(u'x', 39998) << "";
    QTest::newRow("counting a text of 32767") << 1LL << 1 << repeated(u'x', 32767) << bar << omitted << ""
                                              << overflow;
    QTest::newRow("given count above 16 bits") << 1LL << 1 << "a" << bar << QVariant(32768) << "" << overflow;
    QTest::newRow("given count below 16 bits") << 1LL << 1 << "a" << bar << QVariant(-32769) << "" << overflow;
    // The last token number is -1000000000000 + 1 - 1, below the 16-bit range, and fails. The
    // equally large positive start in "huge start" only gives an empty result.
    QTest::newRow("last token number below 16 bits")
        << -1000000000000LL << 1 << "a" << bar << omitted << "" << overflow;
    QTest::newRow("delimiter beyond 32767") << 2LL << 1 << withDelimiterAt(32800, 32768) << bar << QVariant(2)
                                            << "" << overflow;
    // Token 32767 is within the given count and still expected to fail, while 32766 in the next
    // row gives "a": the highest token that can be reached is one below the largest qint16.
    QTest::newRow("counter cannot step past 32767") << 32767LL << 1 << "a" << bar << QVariant(32767) << ""
                                                    << overflow;
    QTest::newRow("token 32766") << 32766LL << 1 << "a" << bar << QVariant(32767) << "a" << "";
}

void TestTokenizer::nTokens()
{
    QFETCH(qlonglong, startPos);
    QFETCH(int, numTokens);
    QFETCH(QString, s);
    QFETCH(QVariant, toklist);
    QFETCH(QVariant, tokCount);
    QFETCH(QString, result);
    QFETCH(QString, failure);
    QString got;
    QCOMPARE(failureOf([&] {
                 // The cast narrows an int column, so numTokens in a row must fit 16 bits or
                 // another number is tested.
                 got = tokenizer.nTokens(startPos, qint16(numTokens), s, optionalText(toklist),
                                         optionalWhole(tokCount));
             }),
             failure);
    if (failure.isEmpty())
        QCOMPARE(got, result);
}

void TestTokenizer::lfTokens_data()
{
    QTest::addColumn<qlonglong>("lineToGet");
    QTest::addColumn<QString>("s");
    QTest::addColumn<QVariant>("tokCount");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("failure");
    const QString three = QStringLiteral("one\ntwo\nthree");
    QTest::newRow("second of three") << 2LL << three << QVariant(3) << "two" << "";
    QTest::newRow("past the count") << 4LL << three << QVariant(3) << "" << "";
    QTest::newRow("past the end, larger count") << 4LL << three << QVariant(9) << "three" << "";
    QTest::newRow("count omitted: counted") << 3LL << three << omitted << "three" << "";
    QTest::newRow("count omitted, past the end") << 4LL << three << omitted << "" << "";
    QTest::newRow("bars inside a line stay") << 1LL << "a|b\nc" << omitted << "a|b" << "";
    QTest::newRow("carriage return stays") << 1LL << "one\r\ntwo" << omitted << "one\r" << "";
    QTest::newRow("count omitted on 32767 characters") << 1LL << repeated(u'x', 32767) << omitted << ""
                                                       << overflow;
}

void TestTokenizer::lfTokens()
{
    QFETCH(qlonglong, lineToGet);
    QFETCH(QString, s);
    QFETCH(QVariant, tokCount);
    QFETCH(QString, line);
    QFETCH(QString, failure);
    QString got;
    QCOMPARE(failureOf([&] { got = tokenizer.lfTokens(lineToGet, s, optionalWhole(tokCount)); }), failure);
    if (failure.isEmpty())
        QCOMPARE(got, line);
}

void TestTokenizer::nthToken_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QVariant>("toklist");
    QTest::addColumn<QVariant>("rettok");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("failure");
    const QVariant bar("|");
    QTest::newRow("second") << "a|b|c" << 2 << bar << omitted << "b" << "";
    QTest::newRow("past the end") << "a|b|c" << 4 << bar << omitted << "" << "";
    // rettok works as tokCount does in nTokens: 4 of a claimed 5 gives the last token, 3 of a
    // claimed 2 gives nothing.
    QTest::newRow("past the end, larger count") << "a|b|c" << 4 << bar << QVariant(5) << "c" << "";
    QTest::newRow("inside, smaller count") << "a|b|c" << 3 << bar << QVariant(2) << "" << "";
    QTest::newRow("empty last token") << "a|" << 2 << bar << omitted << "" << "";
    QTest::newRow("line keeps its carriage return") << "one\r\ntwo\r\n" << 2 << QVariant("\n") << omitted
                                                    << "two\r" << "";
    QTest::newRow("default set when omitted") << "a:b" << 2 << omitted << omitted << "b" << "";
    // Overflow is expected for the count alone, although token 1 exists.
    QTest::newRow("rettok above 16 bits") << "a|b" << 1 << bar << QVariant(40000) << "" << overflow;
}

void TestTokenizer::nthToken()
{
    QFETCH(QString, s);
    QFETCH(int, pos);
    QFETCH(QVariant, toklist);
    QFETCH(QVariant, rettok);
    QFETCH(QString, token);
    QFETCH(QString, failure);
    QString got;
    QCOMPARE(failureOf([&] {
                 got = tokenizer.nthToken(s, qint16(pos), optionalText(toklist), optionalWhole(rettok));
             }),
             failure);
    if (failure.isEmpty())
        QCOMPARE(got, token);
}

// Makes a main without an application object, which is enough as no test here needs an event loop.
QTEST_APPLESS_MAIN(TestTokenizer)
#include "test_tokenizer.moc"

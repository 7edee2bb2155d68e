// The battle-document parse against the physical limit: a vectorised count of
// the line feeds of the same text, and memchr over its bytes. Run from a ci
// build (-O2), as benchmarks/README.md shows.
#include "catalogue/battledocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A reply of exactly `length` characters laid out as the club sends it, with
// battle lines spread evenly over the four divisions. At the largest length
// every division is full (slots 0 to 150).
QString makeReply(qsizetype length)
{
    constexpr int fullBattles = 4 * 151;
    const int battles = int(fullBattles * length / maxBattleDocumentLength);
    static const char *const names[] = {"Halcyne", "Umbrel", "Ferros", "Solmarch"};

    const QString head = QStringLiteral("HTTP/1.0 200 OK\r\nDate: Sat, 21 Dec 2024 18:05:00 GMT\r\n"
                                        "Server: battle-server\r\nContent-Type: text/plain\r\n"
                                        "Connection: close\r\n\r\n"
                                        "Last Updated:  12/21/2024 18:05\r\nKorvessa battles\r\n")
                         + QString::number(battles) + QStringLiteral("\r\n");
    const QString tail = QStringLiteral("---END OF FILE---\r\n");

    std::vector<QString> lines;
    qsizetype used = head.size() + tail.size();
    for (int i = 0; i < battles; ++i) {
        const QString line = QString::number(i / 4 % 151) + "|" + names[i % 4] + "|Battle " + QString::number(i)
                             + "|Creator " + QString::number(i % 17) + "|4|\u00B5Vega\u00B5|";
        lines.push_back(line);
        used += line.size() + 2;
    }
    // Plots take up the rest, shared out evenly.
    const qsizetype spare = length - used;
    if (spare < 0 || battles == 0)
        std::abort();
    QString text = head;
    for (int i = 0; i < battles; ++i) {
        const qsizetype plot = spare / battles + (i < spare % battles ? 1 : 0);
        text += lines[std::size_t(i)] + QString(plot, u'p') + QStringLiteral("\r\n");
    }
    text += tail;
    if (text.size() != length)
        std::abort();
    return text;
}

void checkFull(const QString &reply)
{
    BattleCatalogue catalogue;
    const BattleDocumentParse parse = parseBattleDocument(reply, catalogue);
    for (const DivisionTable &table : catalogue.tables) {
        if (parse.error || table.count != 151)
            std::abort();
    }
}

void BM_ParseBattleDocument(benchmark::State &state)
{
    const QString reply = makeReply(state.range(0));
    if (state.range(0) == maxBattleDocumentLength)
        checkFull(reply);
    // The real parse fills an empty catalogue: emptying it again between runs
    // is not part of the measure.
    BattleCatalogue catalogue;
    for (auto _ : state) {
        BattleDocumentParse parse = parseBattleDocument(reply, catalogue);
        benchmark::DoNotOptimize(parse);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (DivisionTable &table : catalogue.tables)
            table = DivisionTable();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * qsizetype(sizeof(QChar)));
}

// The physical limit the parse is measured against: one pass over the same
// text that looks at every character. The hits of each of eight lanes are
// summed in 16 bits over a block of 256 characters, which GCC at -O2 turns into
// one vector compare and one subtract per eight characters (pcmpeqw, psubw);
// a plain std::count stays a scalar loop of one compare per character.
Q_NEVER_INLINE qsizetype countLineFeeds(const char16_t *chars, qsizetype n)
{
    constexpr qsizetype block = 256;
    constexpr int lanes = 8;
    qsizetype count = 0;
    qsizetype i = 0;
    for (; i + block <= n; i += block) {
        std::uint16_t hits[lanes] = {};
        for (qsizetype j = 0; j < block; j += lanes) {
            for (int k = 0; k < lanes; ++k)
                hits[k] += chars[i + j + k] == u'\n';
        }
        for (const std::uint16_t h : hits)
            count += h;
    }
    for (; i < n; ++i)
        count += chars[i] == u'\n';
    return count;
}

void BM_CountLineFeeds(benchmark::State &state)
{
    const QString reply = makeReply(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.constData());
        qsizetype lineFeeds = countLineFeeds(QStringView(reply).utf16(), reply.size());
        benchmark::DoNotOptimize(lineFeeds);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * qsizetype(sizeof(QChar)));
}

// The same count by the C library's memchr over the text's bytes, as a second
// opinion on the limit. Every byte 0x0A of this text is the low byte of a line
// feed: its other characters are ASCII and U+00B5.
void BM_MemchrLineFeeds(benchmark::State &state)
{
    const QString reply = makeReply(state.range(0));
    const char *const begin = reinterpret_cast<const char *>(reply.constData());
    const char *const end = begin + reply.size() * qsizetype(sizeof(QChar));
    const qsizetype expected = reply.count(u'\n');
    for (auto _ : state) {
        benchmark::DoNotOptimize(begin);
        qsizetype lineFeeds = 0;
        for (const char *p = begin; (p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
            ++lineFeeds;
        benchmark::DoNotOptimize(lineFeeds);
        if (lineFeeds != expected)
            std::abort();
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * qsizetype(sizeof(QChar)));
}

void documentSizes(benchmark::internal::Benchmark *b)
{
    for (const qint64 length : {qint64(4096), qint64(8192), qint64(16384), qint64(maxBattleDocumentLength)})
        b->Arg(length);
    b->Complexity(benchmark::oN);
}

} // namespace

BENCHMARK(BM_ParseBattleDocument)->Apply(documentSizes);
BENCHMARK(BM_CountLineFeeds)->Apply(documentSizes);
BENCHMARK(BM_MemchrLineFeeds)->Apply(documentSizes);

BENCHMARK_MAIN();

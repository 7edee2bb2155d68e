// The battle-document parse against a plain count of line feeds over the same
// text. Run a release build: bench_parse --benchmark_counters_tabular=true
#include "catalogue/battledocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

void BM_CountLineFeeds(benchmark::State &state)
{
    const QString reply = makeReply(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.constData());
        qsizetype lineFeeds = std::count(reply.cbegin(), reply.cend(), u'\n');
        benchmark::DoNotOptimize(lineFeeds);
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

BENCHMARK_MAIN();

/*
 * Runs the program's parse with an observer that writes what it is told into one DocumentReading,
 * copying line texts to strings so that the result does not lean on the received text.
 */
#include "documentreading.h"

namespace {

class Recorder : public BattleDocumentObserver {
public:
    explicit Recorder(DocumentReading &reading) : m_reading(reading) {}

    void totalRead(const BattleTotalReading &r) override
    {
        m_reading.total = r;
        m_reading.total->text = {};
        m_reading.totalText = withoutLineEnd(r.text);
    }

    void stampRead(const BattleStampReading &r) override
    {
        m_reading.stampLine = r.line;
        m_reading.stampLineText = withoutLineEnd(r.text);
    }

    void battleLineRead(const BattleLineReading &r) override
    {
        QStringView line = r.text;
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Field 7 is a view into the same line, so the distance between the two ends counts the
        // characters left out after it: "abc" at the end of the line and "ab" in the field give 1.
        const qsizetype cut = r.bars < 7 ? line.data() + line.size() - (r.fields[6].data() + r.fields[6].size()) : 0;
        m_reading.battleLines.append(
            {r.line, r.bars, r.fields[1].toString(), r.division, r.slot, r.fields[6].toString(), cut});
    }

    void limitBroken(const BattleLimitBreach &b) override { m_reading.breach = b; }

private:
    DocumentReading &m_reading;
};

} // namespace

QString withoutLineEnd(QStringView line)
{
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line.toString();
}

DocumentReading readDocument(const QString &receivedText)
{
    DocumentReading reading;
    Recorder recorder(reading);
    reading.parse = parseBattleDocument(receivedText, *reading.catalogue, &recorder);
    return reading;
}

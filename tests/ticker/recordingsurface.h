#pragma once

#include "ticker/tickersurface.h"

#include <QList>
#include <QStringList>

// Records what the renderer asks of a surface, and passes it on to a real one
// when given. Runs of drawn characters are gathered into one "draw" entry, so
// a log reads like the text with its state changes between.
class RecordingSurface : public TickerSurface {
public:
    explicit RecordingSurface(TickerSurface *forwardTo = nullptr) : m_forwardTo(forwardTo) {}

    QStringList ops;
    QList<int> pumpsAfter; // pumps that followed each drawn character, in order
    int pumpsBeforeFirstDraw = 0;
    int drawn = 0;

    void notePump()
    {
        if (pumpsAfter.isEmpty())
            ++pumpsBeforeFirstDraw;
        else
            ++pumpsAfter.last();
    }

    // What has been drawn since the last clear, markers left out.
    QString drawnSinceClear() const
    {
        QString text;
        for (const QString &op : ops) {
            if (op == QLatin1String("clear"))
                text.clear();
            else if (op.startsWith(QLatin1String("draw ")))
                text += op.mid(5);
        }
        return text;
    }

    void clear() override
    {
        ops << QStringLiteral("clear");
        if (m_forwardTo)
            m_forwardTo->clear();
    }
    void setTextColour(const QColor &colour) override
    {
        ops << QStringLiteral("colour ") + colour.name();
        if (m_forwardTo)
            m_forwardTo->setTextColour(colour);
    }
    void setFontSize(qreal points) override
    {
        ops << QStringLiteral("size ") + QString::number(points);
        if (m_forwardTo)
            m_forwardTo->setFontSize(points);
    }
    void setBold(bool bold) override
    {
        ops << (bold ? QStringLiteral("bold on") : QStringLiteral("bold off"));
        if (m_forwardTo)
            m_forwardTo->setBold(bold);
    }
    void drawCharacter(QChar character) override
    {
        if (ops.isEmpty() || !ops.last().startsWith(QLatin1String("draw ")))
            ops << QStringLiteral("draw ");
        ops.last() += character;
        pumpsAfter << 0;
        ++drawn;
        if (m_forwardTo)
            m_forwardTo->drawCharacter(character);
    }

private:
    TickerSurface *m_forwardTo;
};

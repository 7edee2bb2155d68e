#pragma once

#include "catalogue/battlecatalogue.h"
#include "catalogue/battledocument.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// What the program's parse made of a reply, as its observer told it.
struct DocumentReading {
    struct BattleLine {
        qint64 line = 0;
        int bars = 0;
        QString field2;
        std::optional<DivisionId> division; // none: ignored
        int slot = -1;
        QString lastField; // field 7: with fewer than six bars, the text every field after the last bar holds
        // Characters of the line, before its line end, that field 7 leaves out
        // though no bar ends it (0 with seven bars or more, which drop the rest).
        qsizetype lastFieldCut = 0;
    };

    std::unique_ptr<BattleCatalogue> catalogue = std::make_unique<BattleCatalogue>();
    BattleDocumentParse parse;

    std::optional<BattleTotalReading> total; // its text view is cleared: read totalText
    QString totalText;                       // line 9 without its line end
    std::optional<qint64> stampLine;         // 0: no line was taken
    QString stampLineText;                   // without its line end
    QList<BattleLine> battleLines;           // in the order read
    std::optional<BattleLimitBreach> breach;
};

// Runs the program's parse on the whole reply.
DocumentReading readDocument(const QString &receivedText);

// A line's text without the CR LF, LF or CR that ends it.
QString withoutLineEnd(QStringView line);

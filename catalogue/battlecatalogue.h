#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>

// One battle's texts, always written together from one battle line. The parse
// stores them without copying (QString::fromRawData) into a text the catalogue
// holds: a text kept beyond its catalogue must be detached first.
struct BattleRecord {
    QString Title;
    QString Creator;
    QString Rating; // as received, never a number
    QString Vega;
    QString Plot;
};

// One division's battles. Battle lines name their own slot (0 to 150); count
// grows by one per accepted line, whatever slot it names.
struct DivisionTable {
    static constexpr std::size_t slotCount = 151;
    std::array<BattleRecord, slotCount> records;
    qint16 count = 0;
};

enum class DivisionId { HN, UM, FRS, SOLM };

struct Division {
    DivisionId id;
    QString code;         // caption and tag of its option, part of the archive name
    QString documentName; // field 2 of its battle lines
    QString optionName;   // its option control in the main window
    QString panelHeading; // heading of the battle information panel
};

// The four divisions in their fixed order: HN, UM, FRS, SOLM.
const std::array<Division, 4> &divisions();
const Division &division(DivisionId id);

// The parsed battle list, held by the main window for the whole run.
struct BattleCatalogue {
    std::array<DivisionTable, 4> tables; // in the order of divisions()
    qint16 battleTotal = 0;              // battle lines announced by the document
    // The received texts the records point into, one per parse: each its own
    // reference (or copy), so a record stays valid whatever becomes of the
    // buffer the text was received in.
    QList<QString> heldTexts;

    DivisionTable &table(DivisionId id) { return tables[std::size_t(id)]; }
    const DivisionTable &table(DivisionId id) const { return tables[std::size_t(id)]; }
};

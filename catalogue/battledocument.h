#pragma once

#include "catalogue/battlecatalogue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What the parse of the battle-information document hands back to the window.
struct BattleDocumentParse {
    std::optional<QString> stamp; // for lblLastUpdate; never holds CR or LF
    std::optional<QString> error; // what broke a limit and on which line
    qint64 errorLine = 0;         // that line of the reply; 0 for the document's length
    QString errorReason;          // the error without its line
};

// The longest received text the parse accepts: its positions and the
// tokenizer's counts are 16-bit.
inline constexpr qsizetype maxBattleDocumentLength = 32766;

// Line 9 holds the battle total; the battle lines follow it.
inline constexpr qint16 firstBattleLine = 10;

// Line numbers count from 1 over the whole reply, server header lines
// included. Texts are views into the received text (or into the parse's own
// working copies): valid only during the call that hands them over.

// Line 9 and the battle total read from it.
struct BattleTotalReading {
    bool lineFound = false;    // the reply has a line 9; without one the total is 0
    bool lineEnded = false;    // line 9 ends with a line feed, so battle lines can follow
    QStringView text;          // line 9, its carriage return included
    double announced = 0;      // the number it begins with, before rounding
    qint16 total = 0;          // the battle total: the lines read as battle lines
    qint64 lastBattleLine = 9; // 9 + total; below firstBattleLine when the total announces none
};

// The stamp and the line it came from.
struct BattleStampReading {
    // 7; the last line when the reply has fewer than seven; 0 when a total
    // below -3 leaves the tokenizer too few lines to take one.
    qint64 line = 0;
    QStringView text;  // that line, its carriage return included
    QStringView stamp; // characters 16 to 31 of it, as the window will show them
};

// One line read as a battle line.
struct BattleLineReading {
    qint64 line = 0;
    QStringView text; // the line, its carriage return included
    // The bars the seven fields were split at, 0 to 7. With fewer than six,
    // every field after the last bar holds the same text (fields bars + 1 to 7);
    // with seven, the rest of the line after the seventh bar is dropped.
    int bars = 0;
    // Fields 1 to 7 as split: field 1 begins with the line feed before the
    // line, and the character before the next line feed is already dropped.
    std::array<QStringView, 7> fields;
    // The division field 2 names exactly, and the slot the line was stored in;
    // no division when the line is ignored (slot then -1). A later line that
    // names the same division and slot replaces this one's texts.
    std::optional<DivisionId> division;
    int slot = -1;
};

// A limit the document breaks; the parse stops there.
struct BattleLimitBreach {
    qint64 line = 0; // the line that breaks it; 0 for the document's length
    QString error;   // as BattleDocumentParse::error reports it
};

// Told what the parse does, in the order it does it: the total, the stamp,
// then each battle line read; a breach ends the telling (a line whose slot
// breaks a limit is told as the breach only). Tools that explain a
// document implement it; the program passes none.
class BattleDocumentObserver {
public:
    virtual ~BattleDocumentObserver() = default;
    virtual void totalRead(const BattleTotalReading &) {}
    virtual void stampRead(const BattleStampReading &) {}
    virtual void battleLineRead(const BattleLineReading &) {}
    virtual void limitBroken(const BattleLimitBreach &) {}
};

// Reads the battle total (line 9), the stamp (characters 16 to 31 of line 7)
// and the battle lines that follow line 9 into the catalogue. receivedText is
// the whole reply, server header lines included; lines are cut at line feeds.
//
// A document that breaks a limit (too long, a battle total whose total + 10
// does not fit 16 bits, a bad slot, a battle line without its line feed) is
// not a failure: the parse stops there and reports it in error, keeping the
// stamp and whatever the earlier lines stored.
BattleDocumentParse parseBattleDocument(const QString &receivedText, BattleCatalogue &catalogue,
                                        BattleDocumentObserver *observer = nullptr);

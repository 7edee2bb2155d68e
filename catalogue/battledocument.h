#pragma once

#include "catalogue/battlecatalogue.h"

#include <QString>

#include <optional>

// What the parse of the battle-information document hands back to the window.
struct BattleDocumentParse {
    std::optional<QString> stamp; // for lblLastUpdate; never holds CR or LF
    std::optional<QString> error; // what broke a limit and on which line
};

// The longest received text the parse accepts: its positions and the
// tokenizer's counts are 16-bit.
inline constexpr qsizetype maxBattleDocumentLength = 32766;

// Reads the battle total (line 9), the stamp (characters 16 to 31 of line 7)
// and the battle lines that follow line 9 into the catalogue. receivedText is
// the whole reply, server header lines included; lines are cut at line feeds.
//
// A document that breaks a limit (too long, a battle total whose total + 10
// does not fit 16 bits, a bad slot, a battle line without its line feed) is
// not a failure: the parse stops there and reports it in error, keeping the
// stamp and whatever the earlier lines stored.
BattleDocumentParse parseBattleDocument(const QString &receivedText, BattleCatalogue &catalogue);

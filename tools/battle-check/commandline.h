#pragma once

#include "common/battleserver.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

// How long to wait for the server's next data: the program itself waits as
// long as it takes, so a slow but working server must not be taken for a
// stuck one.
inline constexpr std::chrono::milliseconds defaultPatience{120000};

// What the command line asks for: the reply of a server (http://host[:port],
// or host[:port] when no such file exists) or a saved reply, and where the
// archives come from.
struct CheckRequest {
    std::optional<BattleServer> server; // set for a URL or a bare host
    bool bareHost = false;              // the server was written without http://
    QString savedReply;                 // set for a FILE
    QString source;                     // the argument as given
    QString siteFolder;                 // --site: the archives are read from here
    bool json = false;
    std::chrono::milliseconds patience = defaultPatience; // --timeout
};

struct CommandLineHelp {
    QString text;
};

struct CommandLineError {
    QString message;
};

std::variant<CheckRequest, CommandLineHelp, CommandLineError> parseCommandLine(const QStringList &arguments);

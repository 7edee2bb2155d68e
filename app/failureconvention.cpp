/*
 * Reports a failure to stderr and through a replaceable reporter, then ends the process.
 */
#include "app/failureconvention.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace failureconvention {
namespace {

bool ending = false;

void showMessageBox(const Failure &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Orrim Battle Installer"), failure.message(),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Reporter &reporter()
{
    static Reporter current = showMessageBox;
    return current;
}

} // namespace

void setReporter(Reporter replacement) { reporter() = std::move(replacement); }

bool isEnding() { return ending; }

void endWithFailure(const Failure &failure)
{
    if (!ending) {
        // Set before the reporter runs, because its message box spins an event loop whose guarded
        // handlers check this flag.
        ending = true;
        std::fprintf(stderr, "orrim-battle-installer: %s\n", failure.what());
        std::fflush(stderr);
        reporter()(failure);
    }
    // No destructors or atexit handlers run from here.
    std::_Exit(EXIT_FAILURE);
}

} // namespace failureconvention

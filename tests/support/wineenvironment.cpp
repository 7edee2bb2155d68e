// Linked into every test program built for Windows. Wine passes no Unix
// variable whose name begins with QT_, so tests/windows/wine-test hands each
// across as ORRIM_WINE_QT_<rest>; they are put back before main, where Qt
// reads them as on Linux.
//
// The offscreen platform on Windows finds fonts only in QT_QPA_FONTDIR, by
// their own family names: Arial and Courier New are looked up there as their
// metric twins, as fontconfig does on Linux.
#include <QFont>
#include <QProcessEnvironment>

namespace {

const bool environmentRestored = [] {
    const QString mark = QStringLiteral("ORRIM_WINE_");
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(mark + QStringLiteral("QT_")))
            qputenv(name.mid(mark.size()).toLocal8Bit(), environment.value(name).toLocal8Bit());
    }
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    return true;
}();

} // namespace

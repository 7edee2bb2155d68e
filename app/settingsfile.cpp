#include "app/settingsfile.h"

#include "common/failures.h"
#include "common/windows1252.h"

#include <QFile>
#include <QSaveFile>

namespace settingsfile {
namespace {

constexpr int LineCount = 4;

} // namespace

SettingsLines parse(const QByteArray &bytes, const QString &path)
{
    QByteArray lines[LineCount];
    int found = 0;
    qsizetype start = 0;
    while (found < LineCount && start < bytes.size()) {
        qsizetype end = bytes.indexOf('\r', start);
        const bool endsWithCr = end >= 0;
        if (!endsWithCr)
            end = bytes.size();
        lines[found++] = bytes.sliced(start, end - start);
        start = end;
        if (endsWithCr) {
            ++start;
            if (start < bytes.size() && bytes[start] == '\n')
                ++start;
        }
    }
    if (found < LineCount)
        throw InputPastEndOfFileFailure(path);
    return {windows1252::decode(lines[0]), windows1252::decode(lines[1]),
            windows1252::decode(lines[2]), windows1252::decode(lines[3])};
}

SettingsLines read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileNotFoundFailure(path);
    const QByteArray bytes = file.readAll();
    file.close();
    return parse(bytes, path);
}

QString numericPrintForm(qint16 value)
{
    const QString digits = QString::number(qAbs(qint32(value)));
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QStringLiteral(" ");
}

QByteArray compose(const QString &installLocation, const QString &lastUpdate, qint16 tickerDelay,
                   const QString &path)
{
    const QString text = installLocation + QStringLiteral("\r\n") + lastUpdate + QStringLiteral("\r\n")
                         + QStringLiteral("TF\r\n") + numericPrintForm(tickerDelay)
                         + QStringLiteral("\r\n");
    // A line break inside a setting would shift every line after it.
    if (installLocation.contains(u'\r') || lastUpdate.contains(u'\r'))
        throw FileWriteFailure(path, QStringLiteral("a setting holds a line break"));
    const auto bytes = windows1252::encode(text);
    if (!bytes)
        throw FileWriteFailure(path, QStringLiteral("a setting holds a character that Windows-1252 cannot hold"));
    return *bytes;
}

void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // A read-only folder cannot take the new file; a writable file in it can
    // still be rewritten in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteFailure(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileWriteFailure(path, reason);
    }
    if (!file.commit())
        throw FileWriteFailure(path, file.errorString());
}

} // namespace settingsfile

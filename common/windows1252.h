#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Files and network data are Windows-1252 text, one character per byte. Both
// directions are lossless for every byte 0x00-0xFF.
namespace windows1252 {

QString decode(QByteArrayView bytes);

// Empty when the text holds a character that Windows-1252 cannot hold.
std::optional<QByteArray> encode(QStringView text);

bool canEncode(QStringView text);

} // namespace windows1252

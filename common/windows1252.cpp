#include "common/windows1252.h"

#include <QHash>
#include <QStringDecoder>

namespace windows1252 {
namespace {

// Qt's encoder does not flag every character it cannot hold (it substitutes),
// so encoding goes through the inverse of the decoder's own table.
const QHash<char16_t, char> &encodeTable()
{
    static const QHash<char16_t, char> table = [] {
        QByteArray all;
        for (int byte = 0; byte < 256; ++byte)
            all.append(char(byte));
        const QString chars = decode(all);
        QHash<char16_t, char> inverse;
        for (int byte = 0; byte < chars.size(); ++byte)
            inverse.insert(chars[byte].unicode(), char(byte));
        return inverse;
    }();
    return table;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

std::optional<QByteArray> encode(QStringView text)
{
    const auto &table = encodeTable();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const auto it = table.constFind(c.unicode());
        if (it == table.constEnd())
            return std::nullopt;
        bytes.append(*it);
    }
    return bytes;
}

bool canEncode(QStringView text) { return encode(text).has_value(); }

} // namespace windows1252

#pragma once

#include <QByteArray>
#include <QList>

// A reply as the battle server sends it: six header lines, then the
// document, whose first line is line 7 of the reply. Battle lines are
// "slot|division|title|creator|rating|vega|plot"; CR LF line ends.
inline QByteArray battleReply(const QByteArray &stamp, const QList<QByteArray> &battleLines,
                              const QByteArray &afterMarker = QByteArray())
{
    QByteArray reply("HTTP/1.0 200 OK\r\nServer: orrim-battle-server\r\nContent-Type: text/plain\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
    reply += "Last updated:  " + stamp + "\r\n";
    reply += "Korvessa battle list\r\n";
    reply += QByteArray::number(battleLines.size()) + "\r\n";
    for (const QByteArray &line : battleLines)
        reply += line + "\r\n";
    reply += "---END OF FILE---\r\n" + afterMarker;
    return reply;
}

inline QByteArray sampleReply()
{
    return battleReply("2026-12-20 18:30", {"1|Halcyne|First Light|Ana Vey|5|Escort|Guard the convoy.",
                                            "2|Halcyne|Second Wind|Ana Vey|4|Strike|Hit the depot.",
                                            "1|Umbrel|Shadow Run|Tor Kell|3|Recon|Scan the \xb5nebula."});
}

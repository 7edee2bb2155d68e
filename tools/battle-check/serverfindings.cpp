// Who answered, and whether its status lets the program have the list at all.
#include "checks.h"

using namespace findingtext;

namespace {

// The prefix match in identifyServer() ignores whatever follows the prefix, so "nginx/1.2" and a
// bare "NGINX" both find the nginx entry.
struct KnownServer {
    QLatin1StringView serverLine; // how its Server line begins, letter case aside
    QLatin1StringView name;
    QLatin1StringView recipe;
};

// The first matching entry wins, so a prefix that begins another one must stand after it. The last
// entry's recipe lies outside site-recipes/, which makes theRecipe() return nothing for it.
constexpr KnownServer knownServers[] = {
    {QLatin1StringView("nginx"), QLatin1StringView("nginx"), QLatin1StringView("site-recipes/nginx/")},
    {QLatin1StringView("Apache"), QLatin1StringView("Apache"), QLatin1StringView("site-recipes/apache2/")},
    {QLatin1StringView("lighttpd"), QLatin1StringView("lighttpd"), QLatin1StringView("site-recipes/lighttpd/")},
    {QLatin1StringView("Caddy"), QLatin1StringView("Caddy"), QLatin1StringView("site-recipes/caddy/")},
    {QLatin1StringView("orrim-battle-server"), QLatin1StringView("battle-server"),
     QLatin1StringView("tools/battle-server/")},
};

QString theRequestLine(const Report &report)
{
    // A saved reply carries no request, so the request line is shown with a placeholder where the
    // server setting would stand.
    const QString server = report.request ? report.request->server : QStringLiteral("<server>");
    return QStringLiteral("GET http://%1/~tavik/binfo.txt HTTP/1.0").arg(server);
}

// "; site-recipes/caddy/ serves it so for Caddy", when the Server line names one.
QString theRecipe(const Report &report)
{
    // This also covers a server that identifyServer() did not recognise: its recipe is still
    // empty, and the message then ends without a hint.
    if (!report.server.recipe.startsWith(QLatin1String("site-recipes/")))
        return {};
    return QStringLiteral("; %1 serves it so for %2").arg(report.server.recipe, report.server.name);
}

// What a status that is not 2xx tells of the server.
QString causeOf(const Report &report, const ReplyLines &lines)
{
    // The status code must be present here. checkStatus() ensures that, because
    // statusAcceptsList() returns true when there is none.
    const int code = *report.header.statusCode;
    const QString host = report.request ? report.request->server : QStringLiteral("the host the program names");
    if (code == 400 || code == 505)
        return QStringLiteral("the server does not accept the program's request line %1 (an absolute address, "
                              "HTTP/1.0, no Host line), which the program always sends: choose another server; "
                              "site-recipes/ has one for each of nginx, apache2, lighttpd and caddy")
            .arg(quoted(theRequestLine(report)));
    if (code >= 300 && code <= 399) {
        // Location is optional, and without it the bracketed part is left out. Both inserts go
        // through one arg() call, so text like %2 inside the redirect target is not taken for a
        // placeholder.
        const std::optional<QString> location = report.header.field(lines, QLatin1StringView("Location"));
        return QStringLiteral("the program does not follow a redirect for the list%1: serve binfo.txt itself "
                              "at /~tavik/binfo.txt over plain HTTP on port 80, not moved and not on HTTPS%2")
            .arg(location ? QStringLiteral(" (this one points to %1)").arg(quoted(*location)) : QString(),
                 theRecipe(report));
    }
    if (code == 404)
        return QStringLiteral("the server has no binfo.txt at /~tavik/binfo.txt for %1: the club's folder "
                              "(binfo.txt and morv/battles/) must be served there, by the site the request "
                              "line's host picks%2")
            .arg(quoted(host), theRecipe(report));
    return QStringLiteral("the server gives no battle list to the program's request line %1")
        .arg(quoted(theRequestLine(report)));
}

} // namespace

void identifyServer(Report &report, const ReplyLines &lines)
{
    if (!report.header.present)
        return;
    // The raw value is kept even when no entry matches; name and recipe then stay empty, which is
    // how the rest of the report recognises an unknown server.
    report.server.serverLine = report.header.field(lines, QLatin1StringView("Server")).value_or(QString());
    for (const KnownServer &known : knownServers) {
        if (report.server.serverLine.startsWith(known.serverLine, Qt::CaseInsensitive)) {
            report.server.name = known.name;
            report.server.recipe = known.recipe;
            return;
        }
    }
}

bool statusAcceptsList(const Report &report)
{
    // A reply without a status code counts as accepted, since there is nothing to refuse it by.
    // Otherwise the whole 2xx range passes: 204 is accepted, 304 is not.
    const std::optional<int> &code = report.header.statusCode;
    return !code || (*code >= 200 && *code <= 299);
}

void checkStatus(Report &report, const ReplyLines &lines)
{
    if (statusAcceptsList(report))
        return;
    error(report, QStringLiteral("http-status"), 1,
          QStringLiteral("%1: %2").arg(quoted(report.header.statusLine), causeOf(report, lines)));
}

# lighttpd for tests/servers/lib.sh: in the foreground, with the settings of
# Debian's lighttpd.conf that reach a site (its modules, types and denials).

lighttpd_debian_settings()
{
    cat <<CONF
server.modules = ( "mod_indexfile", "mod_access", "mod_alias", "mod_redirect", "mod_accesslog" )
index-file.names = ( "index.php", "index.html" )
url.access-deny = ( "~", ".inc" )
static-file.exclude-extensions = ( ".php", ".pl", ".fcgi" )
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
CONF
}

# lighttpd_main DIR: what every configuration here starts with.
lighttpd_main()
{
    local dir=$1
    cat <<CONF
server.bind = "127.0.0.1"
server.port = $E2E_PORT
server.document-root = "$dir/empty"
server.pid-file = "$dir/lighttpd.pid"
server.errorlog = "$dir/error.log"
$(lighttpd_debian_settings)
accesslog.filename = "$dir/access.log"
accesslog.format = "%>s %r"
CONF
}

site_server_write_config()
{
    local dir=$E2E_SERVER_DIR
    mkdir -p "$dir/empty"
    cat >"$dir/lighttpd.conf" <<CONF
$(lighttpd_main "$dir")
server.modules += ( "mod_setenv" )
alias.url += ( "/~tavik/" => "$E2E_SITE_DIR/" )
\$HTTP["url"] == "/~tavik/binfo.txt" {
    include "$E2E_RECIPES/lighttpd/korvessa-list-headers.conf"
}
server.modules += ( "mod_dirlisting", "mod_staticfile" )
CONF
}

site_server_start()
{
    local lighttpd
    lighttpd=$(site_server_find lighttpd) || exit 1
    site_server_run "$lighttpd" -D -f "$E2E_SERVER_DIR/lighttpd.conf"
}

site_server_requests()
{
    cat "$E2E_SERVER_DIR/access.log" 2>/dev/null
}

# The webmaster's setup: the site file in a main configuration, the header
# settings beside it, where lighttpd reads included names from.
site_recipe_write_config()
{
    local dir=$1
    cp "$E2E_RECIPES/lighttpd/korvessa-list-headers.conf" "$dir/"
    site_recipe_copy korvessa-site.conf "$dir"
    mkdir -p "$dir/empty"
    cat >"$dir/lighttpd.conf" <<CONF
$(lighttpd_main "$dir")
include "$dir/korvessa-site.conf"
server.modules += ( "mod_dirlisting", "mod_staticfile" )
CONF
}

# Apache for tests/servers/lib.sh: in the foreground, with the modules and
# module settings Debian enables by default that shape a static reply
# (mime, deflate, env, alias), and mod_headers, which the recipe needs.

readonly APACHE_MODULES=/usr/lib/apache2/modules

# The LoadModule lines and Debian's settings for them.
apache_modules()
{
    local module
    for module in mpm_event authz_core alias mime filter deflate env headers; do
        echo "LoadModule ${module}_module $APACHE_MODULES/mod_$module.so"
    done
    for module in mime deflate; do
        echo "Include /etc/apache2/mods-available/$module.conf"
    done
}

# apache_main DIR: what every configuration here starts with.
apache_main()
{
    local dir=$1
    cat <<CONF
ServerRoot $dir
DefaultRuntimeDir $dir
PidFile $dir/apache2.pid
ErrorLog $dir/error.log
Mutex file:$dir default
Listen 127.0.0.1:$E2E_PORT
ServerName 127.0.0.1
$(apache_modules)
LogFormat "%>s %r" request_lines
CustomLog $dir/access.log request_lines
CONF
}

site_server_write_config()
{
    local dir=$E2E_SERVER_DIR
    cat >"$dir/apache2.conf" <<CONF
$(apache_main "$dir")
Alias /~tavik/ $E2E_SITE_DIR/
<Directory $E2E_SITE_DIR/>
    Require all granted
    Options None
    AllowOverride None
    Include $E2E_RECIPES/apache2/korvessa-list-headers.conf
</Directory>
CONF
}

site_server_start()
{
    local apache
    apache=$(site_server_find apache2) || exit 1
    site_server_run "$apache" -d "$E2E_SERVER_DIR" -f "$E2E_SERVER_DIR/apache2.conf" -DFOREGROUND
}

site_server_requests()
{
    cat "$E2E_SERVER_DIR/access.log" 2>/dev/null
}

# The webmaster's setup: the site file in a main configuration, the header
# settings in the server root, which Apache reads included names from.
site_recipe_write_config()
{
    local dir=$1
    cp "$E2E_RECIPES/apache2/korvessa-list-headers.conf" "$dir/"
    site_recipe_copy korvessa-site.conf "$dir" "s/<VirtualHost \*:80>/<VirtualHost *:$E2E_PORT>/"
    cat >"$dir/apache2.conf" <<CONF
$(apache_main "$dir")
Include $dir/korvessa-site.conf
CONF
}

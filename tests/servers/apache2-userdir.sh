# Apache for tests/servers/lib.sh as a shared host serves a member's home
# page: mod_userdir with Debian's stock userdir settings (its AllowOverride
# among them), the club's folder as a user's public_html and the tenant's
# .htaccess copied from site-recipes/apache2/public_html.htaccess unchanged.
# The UserDir path holds a * under the run's own folder, so no account is
# made or looked up. First without mod_headers (site_server_tenant_checks),
# then with it for the evening.
source "$(dirname "${BASH_SOURCE[0]}")/apache2.sh"

APACHE_HEADERS=1
apache_modules()
{
    local module
    # Debian's default modules that shape a static reply, and userdir.
    for module in mpm_event authz_core authz_host alias mime filter deflate env setenvif negotiation dir \
                  autoindex userdir; do
        echo "LoadModule ${module}_module $APACHE_MODULES/mod_$module.so"
    done
    [ "$APACHE_HEADERS" = 0 ] || echo "LoadModule headers_module $APACHE_MODULES/mod_headers.so"
    for module in mime deflate setenvif negotiation dir; do
        echo "Include /etc/apache2/mods-available/$module.conf"
    done
}

# The tenant's home: a copy of the run's site with the recipe's .htaccess.
apache_userdir_home()
{
    local home=$E2E_WORK/users/tavik/public_html
    if [ ! -d "$home" ]; then
        mkdir -p "$(dirname "$home")" && cp -R "$E2E_SITE_DIR" "$home" \
            && cp "$E2E_RECIPES/apache2/public_html.htaccess" "$home/.htaccess" \
            || e2e_fail "cannot make the tenant's public_html in $home"
    fi
}

# apache_userdir_config DIR: Debian's userdir.conf with its home folders
# under the run's folder.
apache_userdir_config()
{
    local dir=$1 users=$E2E_WORK/users
    apache_userdir_home
    grep -q '^<Directory /home/\*/public_html>' /etc/apache2/mods-available/userdir.conf \
        || e2e_fail "Debian's userdir.conf has no <Directory /home/*/public_html>"
    cat >"$dir/apache2.conf" <<CONF
$(apache_main "$dir")
$(sed -e "s|^\([[:space:]]*UserDir\) public_html$|\1 $users/*/public_html|" \
      -e "s|/home/\*/public_html|$users/*/public_html|" /etc/apache2/mods-available/userdir.conf)
CONF
    grep -q "UserDir $users/\*/public_html" "$dir/apache2.conf" || e2e_fail "no UserDir line to point at $users"
}

site_server_write_config() { apache_userdir_config "$E2E_SERVER_DIR"; }
site_recipe_write_config() { apache_userdir_config "$1"; }

# The same .htaccess on a host without mod_headers: the archives are served
# as they are (no 500), the list has eight lines, and battle-check says the
# host must enable mod_headers and why no .htaccess can do without it.
site_server_tenant_checks()
{
    e2e_step "the tenant's .htaccess on a host without mod_headers"
    local with_dir=$E2E_SERVER_DIR without_dir reply=$E2E_WORK/reply-without-headers.txt lines
    e2e_stop_server
    without_dir=$(site_server_folder apache2-without-headers) || exit 1
    APACHE_HEADERS=0 apache_userdir_config "$without_dir"
    grep -q headers_module "$without_dir/apache2.conf" && e2e_fail "mod_headers is loaded in $without_dir"
    site_server_launch "$without_dir"

    local url=http://127.0.0.1:$E2E_PORT/~tavik/morv/battles
    curl -s -o "$E2E_WORK/HN1-without-headers.zip" "$url/HN1.zip" \
        && cmp -s "$E2E_WORK/HN1-without-headers.zip" "$E2E_SITE_DIR/morv/battles/HN1.zip" \
        || e2e_fail "without mod_headers the archive HN1.zip is not served as it is: $(head -c 300 "$E2E_WORK/HN1-without-headers.zip")"
    site_list_reply "127.0.0.1:$E2E_PORT" "$reply"
    head -n 1 "$reply" | grep -q '^HTTP/1.1 200 ' || e2e_fail "without mod_headers the list is answered $(head -n 1 "$reply")"
    lines=$(awk '{ sub(/\r$/, ""); n++ } $0 == "" { print n; exit }' "$reply")
    [ "$lines" = 8 ] || e2e_fail "without mod_headers $lines lines come before the document, not 8"

    local report=$E2E_WORK/battle-check-without-headers.txt status
    "$E2E_BATTLE_CHECK" "http://127.0.0.1:$E2E_PORT" >"$report" 2>&1 </dev/null {ENDTOEND_LOCK_FD}>&-
    status=$?
    [ $status -eq 1 ] || e2e_fail "battle-check ended with $status without mod_headers:"$'\n'"$(cat "$report")"
    grep -qxF '  Apache sends Last-Modified and Accept-Ranges without its ETag line, as it does when a .htaccess (such as site-recipes/apache2/public_html.htaccess) is read on a host without mod_headers: the host must enable mod_headers (a2enmod headers) for the battle list. Apache writes Last-Modified and Accept-Ranges for every file it sends whole and only mod_headers'"'"' "Header unset" removes them, so no .htaccess alone can give the list its six lines; the archives are served all the same' "$report" \
        || e2e_fail "battle-check does not say the host must enable mod_headers:"$'\n'"$(cat "$report")"
    e2e_stop_server

    e2e_step "the tenant's .htaccess with mod_headers"
    site_server_launch "$with_dir"
}

# caddy for tests/servers/lib.sh: in the foreground, without its admin
# endpoint (a fixed port every caddy on the machine would share), with its
# data and configuration folders in the run's folder.

# caddy_command DIR ARGS...: caddy with its home, data and configuration in DIR.
caddy_command()
{
    local caddy dir=$1
    shift
    caddy=$(site_server_find caddy) || return 1
    CADDY_COMMAND=(env HOME="$dir" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" "$caddy" "$@")
}

site_server_write_config()
{
    local dir=$E2E_SERVER_DIR
    cat >"$dir/Caddyfile" <<CONF
{
	admin off
}
http://127.0.0.1:$E2E_PORT {
	bind 127.0.0.1
	log {
		output file $dir/access.log
		format json
	}
	import $E2E_RECIPES/caddy/korvessa-list-headers.caddy
	handle_path /~tavik/* {
		root * $E2E_SITE_DIR
		file_server
	}
}
CONF
}

site_server_start()
{
    caddy_command "$E2E_SERVER_DIR" run --config "$E2E_SERVER_DIR/Caddyfile" --adapter caddyfile || exit 1
    site_server_run "${CADDY_COMMAND[@]}"
}

# caddy logs JSON: each request's status, method, uri (the request line's
# target as sent) and protocol, as "STATUS METHOD URI PROTOCOL".
site_server_requests()
{
    local line field value
    while read -r line; do
        value=
        for field in status method uri proto; do
            value+=" $(sed -n 's/.*"'$field'":"\{0,1\}\([^",]*\).*/\1/p' <<<"$line")"
        done
        echo "${value# }"
    done <"$E2E_SERVER_DIR/access.log" 2>/dev/null
}

# The webmaster's setup: the Caddyfile with the header settings beside it,
# after global options of the run's own.
site_recipe_write_config()
{
    local dir=$1
    cp "$E2E_RECIPES/caddy/korvessa-list-headers.caddy" "$dir/"
    mkdir -p "$dir/recipe"
    site_recipe_copy Caddyfile "$dir/recipe" \
        "s|^http://battles\.korvessa\.example {|http://battles.korvessa.example:$E2E_PORT {|"
    {
        printf '{\n\tadmin off\n}\n'
        cat "$dir/recipe/Caddyfile"
    } >"$dir/Caddyfile"
}

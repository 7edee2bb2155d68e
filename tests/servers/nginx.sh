# nginx for tests/servers/lib.sh: one process in the foreground, with the http
# settings Debian's nginx.conf gives every site, gzip's Vary line switched on.

source "$(dirname "${BASH_SOURCE[0]}")/nginx-conf.sh"

site_server_write_config()
{
    local dir=$E2E_SERVER_DIR
    nginx_write_config "$dir" <<HTTP
    sendfile on;
    tcp_nopush on;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    gzip on;
    gzip_vary on;
    gzip_types text/plain;
    log_format request_lines '\$status \$request';
    access_log $dir/access.log request_lines;
    server {
        listen 127.0.0.1:$E2E_PORT;
        location /~tavik/ {
            alias $E2E_SITE_DIR/;
            location = /~tavik/binfo.txt {
                include $E2E_RECIPES/nginx/korvessa-list-headers.conf;
            }
        }
    }
HTTP
}

site_server_start()
{
    local nginx
    nginx=$(site_server_find nginx) || exit 1
    site_server_run "$nginx" -p "$E2E_SERVER_DIR" -c "$E2E_SERVER_DIR/nginx.conf" -e "$E2E_SERVER_DIR/error.log"
}

# "STATUS REQUEST-LINE" for each request served.
site_server_requests()
{
    cat "$E2E_SERVER_DIR/access.log" 2>/dev/null
}

# The webmaster's setup: the site file in the http block of a main
# configuration, the header settings in snippets/ beside it.
site_recipe_write_config()
{
    local dir=$1
    mkdir -p "$dir/snippets"
    cp "$E2E_RECIPES/nginx/korvessa-list-headers.conf" "$dir/snippets/"
    site_recipe_copy korvessa-site.conf "$dir" \
        "s/listen 80;/listen 127.0.0.1:$E2E_PORT;/" '/listen \[::\]:80;/d'
    nginx_write_config "$dir" <<HTTP
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    gzip on;
    log_format request_lines '\$status \$request';
    access_log $dir/access.log request_lines;
    include $dir/korvessa-site.conf;
HTTP
}

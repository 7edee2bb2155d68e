# The frame of every test's nginx configuration, sourced by nginx.sh and by
# tests/tools/battlecheck-nginx.sh.

# nginx_write_config DIR: writes DIR/nginx.conf with the http block's
# settings read from standard input. Foreground, one process: nothing
# outlives the test, and no worker switches to the 'user' account (which,
# when the test runs as root, might not read the build tree). Its pid file,
# error log and temporary folders are in DIR: Debian's nginx keeps the
# folders in /var/lib/nginx, which only root may write.
nginx_write_config()
{
    local dir=$1 kind
    {
        cat <<CONF
daemon off;
master_process off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
CONF
        for kind in client_body proxy fastcgi uwsgi scgi; do
            echo "    ${kind}_temp_path $dir/$kind;"
        done
        cat
        echo "}"
    } >"$dir/nginx.conf"
}

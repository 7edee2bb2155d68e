#!/usr/bin/env bash
# Archives behind https with the Windows release under Wine: the club's
# server answers the archive's http URL with a redirect to https, as a host
# that sends everything to https does. With the test authority in the Wine
# prefix's own Root store (added by add-root.exe, as a member's Windows
# trusts one; never this machine's certificate folder) the battle installs;
# from a server whose certificate nobody vouches for, the box names the
# certificate as the cause. nginx serves the list on the end-to-end port and
# the archives on two https ports of loopback.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../servers/nginx-conf.sh"

readonly install_location='c:\tie https'
readonly recipes=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../site-recipes" && pwd)

for tool in nginx openssl x86_64-w64-mingw32-gcc xclip curl python3; do
    PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null \
        || { echo "SKIP: the https run needs $tool (Debian: nginx openssl gcc-mingw-w64-x86-64 xclip curl python3)"; exit 77; }
done
nginx=$(PATH=$PATH:/usr/sbin command -v nginx)

e2e_begin_wine
e2e_start_xvfb

# free_port: a port of loopback nothing listens on now.
free_port()
{
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

e2e_step "a test authority, a server certificate it signed, and one nobody signed"
certs=$E2E_WORK/certs
mkdir -p "$certs"
(
    cd "$certs" || exit 1
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout authority.key -out authority.pem \
        -subj "/CN=Orrim test authority" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout trusted.key -out trusted.csr -subj "/CN=127.0.0.1" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n' >leaf.ext &&
    openssl x509 -req -in trusted.csr -CA authority.pem -CAkey authority.key -CAcreateserial -days 2 \
        -extfile leaf.ext -out trusted.pem &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout untrusted.key -out untrusted.pem \
        -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" -addext "extendedKeyUsage=serverAuth" &&
    openssl x509 -in authority.pem -outform DER -out authority.der
) >"$E2E_WORK/openssl.log" 2>&1 || e2e_fail "openssl could not make the certificates: $(cat "$E2E_WORK/openssl.log")"

e2e_step "the authority into the prefix's Root store"
x86_64-w64-mingw32-gcc -municode -Wall -Wextra -O2 -o "$E2E_WORK/add-root.exe" \
    "$(dirname "${BASH_SOURCE[0]}")/add-root.c" -lcrypt32 || e2e_fail "cannot build add-root.exe"
wine_quiet wine "$E2E_WORK/add-root.exe" "$(wine_path "$certs/authority.der")" >"$E2E_WORK/add-root.log" 2>&1 \
    || e2e_fail "add-root.exe: $(cat "$E2E_WORK/add-root.log")"
wine_quiet wine reg query 'HKCU\Software\Microsoft\SystemCertificates\Root\Certificates' \
    >"$E2E_WORK/root-store.txt" 2>&1
fingerprint=$(openssl x509 -in "$certs/authority.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
grep -qi "$fingerprint" "$E2E_WORK/root-store.txt" \
    || e2e_fail "the authority $fingerprint is not in the current user's Root store: $(cat "$E2E_WORK/root-store.txt")"

trusted_port=$(free_port)
untrusted_port=$(free_port)
[ "$trusted_port" != "$untrusted_port" ] || untrusted_port=$(free_port)
server_dir=$E2E_WORK/nginx
site=$(realpath "$E2E_SITE_DIR")
mkdir -p "$server_dir"
# HN 1 lies behind the trusted certificate, HN 2 behind the untrusted one.
nginx_write_config "$server_dir" <<HTTP
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format request_lines '\$server_port \$status \$request';
    access_log $server_dir/access.log request_lines;
    server {
        listen 127.0.0.1:$E2E_PORT;
        location /~tavik/ {
            alias $site/;
            location = /~tavik/binfo.txt {
                include $recipes/nginx/korvessa-list-headers.conf;
            }
        }
        location = /~tavik/morv/battles/HN1.zip {
            return 301 https://127.0.0.1:$trusted_port/battles/HN1.zip;
        }
        location = /~tavik/morv/battles/HN2.zip {
            return 301 https://127.0.0.1:$untrusted_port/battles/HN2.zip;
        }
    }
    server {
        listen 127.0.0.1:$trusted_port ssl;
        ssl_certificate $certs/trusted.pem;
        ssl_certificate_key $certs/trusted.key;
        location /battles/ { alias $site/morv/battles/; }
    }
    server {
        listen 127.0.0.1:$untrusted_port ssl;
        ssl_certificate $certs/untrusted.pem;
        ssl_certificate_key $certs/untrusted.key;
        error_log $server_dir/untrusted.log info;
        location /battles/ { alias $site/morv/battles/; }
    }
HTTP
"$nginx" -p "$server_dir" -c "$server_dir/nginx.conf" -e "$server_dir/error.log" \
    </dev/null >"$server_dir/server.out" 2>&1 {ENDTOEND_LOCK_FD}>&- &
E2E_PIDS+=($!)
listening() { endtoend_port_listening "$E2E_PORT" && endtoend_port_listening "$trusted_port" && endtoend_port_listening "$untrusted_port"; }
e2e_wait_for "nginx to listen on $E2E_PORT, $trusted_port and $untrusted_port" listening
curl_says=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$E2E_PORT/~tavik/morv/battles/HN1.zip")
[ "$curl_says" = "301 https://127.0.0.1:$trusted_port/battles/HN1.zip" ] || e2e_fail "the redirect is: $curl_says"
e2e_step "nginx: the list on $E2E_PORT, HN1 behind https on $trusted_port (trusted), HN2 on $untrusted_port (untrusted)"

app_dir="$E2E_WORK/program dir"
mission_dir="$WINEPREFIX/drive_c/tie https/mission"
mkdir -p "$mission_dir"
e2e_make_program_folder "$app_dir"
e2e_write_config "$install_location" "an old stamp" "TF" " 0 "

e2e_start_program run
e2e_wait_for '"Data retrieved."' e2e_data_retrieved
e2e_wait_for "the list to show HN's 2 battles" e2e_list_shows 2 hn-list

# confirm NAME: Install Battle for the selected battle, answered Yes.
confirm()
{
    e2e_install_enabled || e2e_fail '"Install Battle" is not usable'
    e2e_click_control $E2E_CMD_INSTALL
    local box
    box=$(e2e_wait_window '^Battle Installation$') || e2e_fail "$1: no \"Battle Installation\" box appeared"
    e2e_focus "$box"
    e2e_key Return
    e2e_wait_for "the confirmation box to close" e2e_window_unmapped "$box"
}

# refusal NAME: the text of the box that tells why the battle was not
# installed, in $E2E_WORK/NAME-box.txt. A message box copies its text with
# Ctrl+C; Wine hands it to X's clipboard.
refusal()
{
    local box copy=$E2E_WORK/$1-box.txt
    box=$(e2e_wait_window '^Battle Installation$') || e2e_fail "$1: no box told why the battle was not installed"
    e2e_shot "$1-refused"
    e2e_focus "$box"
    xclip -selection clipboard -i </dev/null
    e2e_key ctrl+c
    copied() { xclip -selection clipboard -o 2>/dev/null | tr -d '\r' >"$copy"; [ -s "$copy" ]; }
    e2e_wait_for "the box's text on the clipboard" copied
    e2e_key Return
    e2e_wait_for "the box to close" e2e_window_unmapped "$box"
}

# names_the_cause CASE BATTLE TEXT: whether the box's TEXT names why BATTLE
# did not come over https, a certificate nobody vouches for (untrusted) or
# no TLS at all (no-tls), and the redirect as the way there, never the
# redirect's own answer.
names_the_cause()
{
    local port
    ! grep -qF 'answered "301' <<<"$3" || return 1
    case $1 in
        untrusted) port=$untrusted_port
                   grep -qF "the certificate of 127.0.0.1 is not trusted" <<<"$3" || return 1 ;;
        no-tls) port=$trusted_port
                grep -qF "this program has no TLS support" <<<"$3" || return 1 ;;
    esac
    grep -qF "The battle server sent the request for http://127.0.0.1:$E2E_PORT/~tavik/morv/battles/$2.zip on to https://127.0.0.1:$port/battles/$2.zip." \
        <<<"$3"
}

e2e_step "HN 1, behind a redirect to https with a trusted certificate"
e2e_click_entry 1
confirm hn1
e2e_wait_for '"Installation complete."' e2e_install_finished
cp "$E2E_SHOT" "$E2E_WORK/hn1-installed.png"
e2e_mission_unpacked HN1 "$mission_dir" || e2e_fail "HN1: $mission_dir holds: $(ls -l "$mission_dir")"
cmp "$E2E_SITE_DIR/morv/battles/HN1.zip" "$app_dir/tempfile.zip" || e2e_fail "tempfile.zip is not HN1.zip"
grep -qx "$E2E_PORT 301 GET /~tavik/morv/battles/HN1.zip HTTP/1.1" "$server_dir/access.log" \
    && grep -qx "$trusted_port 200 GET /battles/HN1.zip HTTP/1.1" "$server_dir/access.log" \
    || e2e_fail "the archive did not come by the redirect: $(cat "$server_dir/access.log")"

e2e_step "HN 2, behind a redirect to https with a certificate nobody vouches for"
rm -rf "$mission_dir" && mkdir -p "$mission_dir"
e2e_click_entry 2
confirm hn2
refusal hn2
said=$(cat "$E2E_WORK/hn2-box.txt")
grep -q "HN #2 could not be installed" <<<"$said" || e2e_fail "the box says: $said"
# The client gave up in the handshake, on the certificate.
grep -q 'SSL handshak' "$server_dir/untrusted.log" \
    || e2e_fail "no handshake on $untrusted_port was broken off: $(cat "$server_dir/untrusted.log")"
names_the_cause untrusted HN2 "$said" || e2e_fail "the box does not name the cause: $said"
[ -z "$(ls -A "$mission_dir")" ] || e2e_fail "something was unpacked: $(ls -A "$mission_dir")"
grep -q "^$untrusted_port .* /battles/HN2.zip" "$server_dir/access.log" \
    && e2e_fail "the archive was fetched over the untrusted connection: $(cat "$server_dir/access.log")"

e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit

e2e_step "HN 1 again, from a program folder without its tls folder"
# What the release's TLS plugin does: without it Qt has no TLS at all.
rm -r "$app_dir/tls"
e2e_start_program no-tls
e2e_wait_for '"Data retrieved."' e2e_data_retrieved
e2e_click_entry 1
confirm no-tls
refusal no-tls
said=$(cat "$E2E_WORK/no-tls-box.txt")
grep -q "HN #1 could not be installed" <<<"$said" || e2e_fail "the box says: $said"
grep -c "^$trusted_port 200 " "$server_dir/access.log" | grep -qx 1 \
    || e2e_fail "HN 1 came over https without a TLS backend: $(cat "$server_dir/access.log")"
names_the_cause no-tls HN1 "$said" || e2e_fail "the box does not name the cause: $said"
e2e_click_control $E2E_CMD_QUIT
e2e_wait_program_exit
e2e_step "passed"

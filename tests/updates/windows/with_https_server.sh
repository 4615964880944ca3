#!/bin/sh
# with_https_server.sh EMULATOR PROGRAM [ARGS...]: runs PROGRAM (under EMULATOR, wine) with a
# real HTTPS server on 127.0.0.1 (named localhost in its certificate: Schannel matches the host
# against DNS names only) that answers with the files of a fresh folder, each a whole HTTP reply
# (openssl s_server -HTTP),
# with a certificate made for the run. PROGRAM finds the port, the folder and the certificate in
# VEMRA_TEST_HTTPS_PORT, VEMRA_TEST_HTTPS_ROOT and VEMRA_TEST_HTTPS_CA (Windows paths), and an
# unrelated certificate in VEMRA_TEST_HTTPS_OTHER_CA.
set -eu
emulator=$1
shift
dir=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$server" ] || wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/root"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1
# A certificate the server does not use, for tests that trust the wrong one.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$dir/other-key.pem" -out "$dir/other-cert.pem" >/dev/null 2>&1
(cd "$dir/root" && exec openssl s_server -accept 127.0.0.1:0 -HTTP -cert "$dir/cert.pem" -key "$dir/key.pem") \
  >"$dir/server.log" 2>&1 &
server=$!
# The server says its port once it listens.
tries=0
until grep -q '^ACCEPT' "$dir/server.log"; do
  kill -0 "$server" 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  tries=$((tries + 1))
  [ "$tries" -lt 6000 ] || { echo "the HTTPS server did not start" >&2; exit 1; }
  sleep 0.01
done
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
VEMRA_TEST_HTTPS_PORT=$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$dir/server.log")
VEMRA_TEST_HTTPS_ROOT=$(windows_path "$dir/root")
VEMRA_TEST_HTTPS_CA=$(windows_path "$dir/cert.pem")
VEMRA_TEST_HTTPS_OTHER_CA=$(windows_path "$dir/other-cert.pem")
export VEMRA_TEST_HTTPS_PORT VEMRA_TEST_HTTPS_ROOT VEMRA_TEST_HTTPS_CA VEMRA_TEST_HTTPS_OTHER_CA
status=0
"$emulator" "$@" || status=$?
exit "$status"

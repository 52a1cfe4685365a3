#!/bin/bash
# HTTPS with certificates of the test's own: makes a CA and, signed by it,
# a server certificate for 127.0.0.1 and one for another host name; runs
# the tls program without the CA setting, then with QIN_HTTP_CA_FILE
# naming the CA. Verification is never turned off.
# Usage: tls_test.sh RUN_NET_ARGS... (run_net.sh and its arguments up to
#        the program) -- EMULATOR...
set -u
CERTS=$(mktemp -d /tmp/qin-tls-XXXXXX)
trap 'rm -rf "$CERTS"' EXIT
make_certificate() { # NAME SUBJECT_ALT_NAME
    openssl req -newkey rsa:2048 -nodes -keyout "$CERTS/$1.key" -out "$CERTS/$1.csr" -subj "/CN=$1" 2>/dev/null &&
        printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" >"$CERTS/$1.ext" &&
        openssl x509 -req -in "$CERTS/$1.csr" -CA "$CERTS/ca.pem" -CAkey "$CERTS/ca.key" -CAcreateserial \
            -days 2 -out "$CERTS/$1.pem" -extfile "$CERTS/$1.ext" 2>/dev/null
}
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$CERTS/ca.key" -out "$CERTS/ca.pem" -days 2 \
    -subj "/CN=Grylhold Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null &&
    make_certificate loopback "IP:127.0.0.1" && make_certificate other "DNS:other.example" ||
    { echo "FAIL openssl could not make the certificates"; exit 1; }

ARGS=()
while [ "$1" != -- ]; do ARGS+=("$1"); shift; done
shift
SERVERS=(--server "https=http,--tls,$CERTS/loopback.pem,$CERTS/loopback.key"
    --server "wrongname=http,--tls,$CERTS/other.pem,$CERTS/other.key")
# Each run ends with 77 when all its checks passed; so does this script.
status=77
echo "--- without the CA setting"
env -u QIN_HTTP_CA_FILE "${ARGS[@]}" "${SERVERS[@]}" --set ca=0 -- "$@"
[ $? -eq 77 ] || status=1
echo "--- with QIN_HTTP_CA_FILE naming the test CA"
env QIN_HTTP_CA_FILE="$CERTS/ca.pem" "${ARGS[@]}" "${SERVERS[@]}" --set ca=1 -- "$@"
[ $? -eq 77 ] || status=1
exit $status

#!/bin/bash
# Makes the crypt program's fixtures with OpenSSL (RSA keys of 512, 1024 and
# 2048 bits as Microsoft key blobs, a message and OpenSSL's signature of
# it, a text to encrypt), runs the program packed with them, then checks
# its signatures and ciphertext with OpenSSL and python (host_check.sh).
# Usage: crypt_test.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM [-- EMULATOR...]
set -eu
RUN_PACKED=$1
shift
FIXTURES=$(mktemp -d /tmp/qin-crypt-XXXXXX)
trap 'rm -rf "$FIXTURES"' EXIT
KEYS=$FIXTURES/keys
mkdir -p "$KEYS"

# Byte order of a file reversed (OpenSSL is big-endian, CryptoAPI least
# significant byte first).
reverse() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); open(sys.argv[2],"wb").write(d[::-1])' "$1" "$2"; }
# aiKeyAlg (bytes 4-7) from OpenSSL's CALG_RSA_KEYX to CALG_RSA_SIGN.
as_signature_key() {
    python3 -c 'import sys; d=bytearray(open(sys.argv[1],"rb").read()); d[4:8]=(0x2400).to_bytes(4,"little"); open(sys.argv[1],"wb").write(d)' "$1"
}

for bits in 512 1024 2048; do
    openssl genrsa -out "$FIXTURES/key$bits.pem" "$bits" 2>/dev/null
    openssl rsa -in "$FIXTURES/key$bits.pem" -pubout -out "$FIXTURES/public$bits.pem" 2>/dev/null
    openssl rsa -in "$FIXTURES/key$bits.pem" -outform MSBLOB -out "$KEYS/private$bits.blob" 2>/dev/null
    openssl rsa -in "$FIXTURES/key$bits.pem" -pubout -outform MSBLOB -out "$KEYS/public$bits.blob" 2>/dev/null
    as_signature_key "$KEYS/private$bits.blob"
    as_signature_key "$KEYS/public$bits.blob"
done
printf 'The treasure lies under the third stone of the old bridge.\n' >"$KEYS/message.txt"
openssl dgst -md5 -sign "$FIXTURES/key1024.pem" -out "$FIXTURES/openssl1024.sig" "$KEYS/message.txt"
reverse "$FIXTURES/openssl1024.sig" "$KEYS/openssl1024.sig"
printf 'Attack at dawn; bring the lanterns and the long rope, and say nothing to the miller.\n' >"$KEYS/plain.txt"

export QIN_CRYPT_FIXTURES=$FIXTURES
export QIN_AFTER_RUN
QIN_AFTER_RUN=$(dirname "$0")/host_check.sh
set +e
bash "$RUN_PACKED" "$1" "$2" "$3" "$4" "$KEYS" "${@:5}"

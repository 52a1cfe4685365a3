#!/bin/bash
# After the crypt program: OpenSSL accepts its signatures, and its RC4
# output equals OpenSSL's and a plain python RC4 with the key CryptDeriveKey
# makes from MD5("password"): 5 key bytes, then 11 zero bytes of salt.
# Usage: host_check.sh WORK_FOLDER (QIN_CRYPT_FIXTURES names the fixtures)
set -u
CHANGES="$1/user/Grylhold/DataChanges"
FIXTURES=$QIN_CRYPT_FIXTURES
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
reverse() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); open(sys.argv[2],"wb").write(d[::-1])' "$1" "$2"; }

for bits in 512 1024 2048; do
    if [ -f "$CHANGES/signature$bits.bin" ]; then
        reverse "$CHANGES/signature$bits.bin" "$FIXTURES/ours$bits.sig"
        check "host-openssl-verifies-$bits" \
            "openssl dgst -md5 -verify '$FIXTURES/public$bits.pem' -signature '$FIXTURES/ours$bits.sig' '$FIXTURES/keys/message.txt' >/dev/null 2>&1" \
            "OpenSSL refuses the program's signature"
    else
        check "host-openssl-verifies-$bits" false "no signature$bits.bin was written"
    fi
done

KEY=$(python3 -c 'import hashlib; print((hashlib.md5(b"password").digest()[:5] + bytes(11)).hex())')
openssl enc -rc4 -provider legacy -provider default -nosalt -K "$KEY" \
    -in "$FIXTURES/keys/plain.txt" -out "$FIXTURES/openssl-rc4.bin" 2>/dev/null
check host-rc4-openssl "cmp -s '$CHANGES/rc4.bin' '$FIXTURES/openssl-rc4.bin'" \
    "the program's RC4 output differs from OpenSSL's"
check host-rc4-python "python3 - '$KEY' '$FIXTURES/keys/plain.txt' '$CHANGES/rc4.bin' <<'PY'
import sys
key = bytes.fromhex(sys.argv[1])
plain = open(sys.argv[2], 'rb').read()
s = list(range(256)); j = 0
for i in range(256):
    j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
i = j = 0; out = bytearray()
for byte in plain:
    i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
    out.append(byte ^ s[(s[i] + s[j]) % 256])
sys.exit(0 if bytes(out) == open(sys.argv[3], 'rb').read() else 1)
PY" "the program's RC4 output differs from a plain RC4"
exit $failed

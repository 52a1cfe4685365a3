/* The CryptoAPI subset as games use it: MD5 hashes, RSA key blobs,
   signatures made here and by OpenSSL, RC4 keys derived from a hash, and
   random bytes; and a table of bad input. Packed with keys/ (made by
   crypt_test.sh): private and public blobs of 512, 1024 and 2048 bits, a
   message, OpenSSL's signature of it and a text to encrypt. Writes its
   signatures and ciphertext for the host check. */
#include "qintest.h"

#include <wincrypt.h>

/* sizeof counts the terminating zero, so Rc4 passes sizeof - 1 and hashes the eight letters only. */
static const BYTE kHashPassword[] = "password";

/* size stays 0 when the file is missing or not read whole, and callers test size, not data, for
   success. */
struct Bytes {
    BYTE *data;
    DWORD size;
};

static struct Bytes ReadWhole(const char *path)
{
    struct Bytes bytes = {NULL, 0};
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, NULL);
    bytes.data = HeapAlloc(GetProcessHeap(), 0, size + 1);
    DWORD read = 0;
    /* size is set only when ReadFile delivered every byte, so a short read leaves size 0 even
       though data may already be allocated. */
    if (bytes.data && ReadFile(file, bytes.data, size, &read, NULL) && read == size)
        bytes.size = size;
    CloseHandle(file);
    return bytes;
}

/* No C runtime: a plain copy loop (kept one, not turned into memcpy). */
static void Copy(void *to, const void *from, DWORD size)
{
    volatile BYTE *out = to;
    const BYTE *in = from;
    for (DWORD i = 0; i < size; ++i)
        out[i] = in[i];
}

static int Length(const char *text)
{
    return lstrlenA(text);
}

/* The digest as lower-case hex. */
static void Hex(const BYTE *digest, char *text)
{
    /* Each digest byte becomes two characters, high nibble first; 0x9a becomes "9a". text needs 33
       bytes. */
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = "0123456789abcdef"[digest[i] >> 4];
        text[2 * i + 1] = "0123456789abcdef"[digest[i] & 15];
    }
    text[32] = 0;
}

/* The keyset handle. HashOf, Import, CryptDeriveKey and signing all go through it, so Contexts
   must run before the rest. */
static HCRYPTPROV gProvider;     /* with a key set */
static HCRYPTPROV gVerifyContext; /* CRYPT_VERIFYCONTEXT */

static void Contexts(void)
{
    HCRYPTPROV provider = 0;
    SetLastError(0);
    /* Before CRYPT_NEWKEYSET has run, the default container does not exist, so this row must
       precede the next. */
    CHECK(!CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_FULL, 0) && GetLastError() == (DWORD)NTE_BAD_KEYSET,
          "context-no-keyset-yet");
    CHECK(CryptAcquireContextA(&gProvider, NULL, NULL, PROV_RSA_FULL, CRYPT_NEWKEYSET) && gProvider,
          "context-new-keyset");
    CHECK(CryptAcquireContextA(&gVerifyContext, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) && gVerifyContext,
          "context-verify");
    CHECK(CryptAcquireContextA(&provider, "game", MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET),
          "context-named-provider");
    CHECK(CryptAcquireContextW(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT), "context-wide");
    SetLastError(0);
    /* Clearing the error before each expected failure keeps a code left by an earlier call from
       satisfying the comparison. */
    CHECK(!CryptAcquireContextA(&provider, NULL, "Some Other Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
              GetLastError() == (DWORD)NTE_KEYSET_NOT_DEF,
          "context-unknown-provider");
}

/* RFC 1321's test suite, hashed through both provider handles. */
static void Md5Suite(void)
{
    static const struct {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    int allSame = 1, allPieces = 1;
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        HCRYPTHASH whole = 0, pieces = 0;
        BYTE digest[16], pieceDigest[16];
        DWORD size = sizeof digest, pieceSize = sizeof pieceDigest;
        int length = Length(cases[i].text);
        /* hex stays empty when any step fails, so the comparison fails instead of reading an
           unfilled digest. */
        char hex[33] = "";
        /* The verification context hashes too: games verify with it. */
        if (CryptCreateHash(gVerifyContext, CALG_MD5, 0, 0, &whole) &&
            CryptHashData(whole, (const BYTE *)cases[i].text, length, 0) &&
            CryptGetHashParam(whole, HP_HASHVAL, digest, &size, 0))
            Hex(digest, hex);
        allSame &= qintest_same(hex, cases[i].digest) && size == 16;
        /* The text is hashed in two calls split at length / 3 and must give the whole-text digest.
           "abc" goes in as "a" then "bc", and the empty text as two empty pieces. */
        allPieces &= CryptCreateHash(gProvider, CALG_MD5, 0, 0, &pieces) &&
                     CryptHashData(pieces, (const BYTE *)cases[i].text, length / 3, 0) &&
                     CryptHashData(pieces, (const BYTE *)cases[i].text + length / 3, length - length / 3, 0) &&
                     CryptGetHashParam(pieces, HP_HASHVAL, pieceDigest, &pieceSize, 0) &&
                     qintest_same_bytes(digest, pieceDigest, 16);
        CryptDestroyHash(whole);
        CryptDestroyHash(pieces);
    }
    CHECK(allSame, "md5-rfc1321-suite");
    CHECK(allPieces, "md5-in-pieces");
}

static void HashParameters(void)
{
    HCRYPTHASH hash = 0;
    /* Neither call is checked; the final value must still be the MD5 of "abc", which also shows
       that the empty call below added nothing. */
    CryptCreateHash(gProvider, CALG_MD5, 0, 0, &hash);
    CryptHashData(hash, (const BYTE *)"abc", 3, 0);
    CHECK(CryptHashData(hash, NULL, 0, 0), "hash-no-bytes");

    DWORD hashSize = 0, length = sizeof hashSize;
    CHECK(CryptGetHashParam(hash, HP_HASHSIZE, (BYTE *)&hashSize, &length, 0) && hashSize == 16 && length == 4,
          "hash-size");
    length = 0;
    CHECK(CryptGetHashParam(hash, HP_HASHVAL, NULL, &length, 0) && length == 16, "hash-value-size-query");
    BYTE small[15];
    length = sizeof small;
    SetLastError(0);
    /* A 15-byte buffer is refused, and length is raised to the 16 bytes needed. */
    CHECK(!CryptGetHashParam(hash, HP_HASHVAL, small, &length, 0) && GetLastError() == ERROR_MORE_DATA &&
              length == 16,
          "hash-value-buffer-too-small");
    BYTE digest[16];
    char hex[33];
    length = sizeof digest;
    CHECK(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == 16, "hash-value");
    Hex(digest, hex);
    CHECK(qintest_same(hex, "900150983cd24fb0d6963f7d28e17f72"), "hash-value-bytes");
    SetLastError(0);
    /* Reading HP_HASHVAL ends the hash: more data is refused, while reading again gives the same
       digest. */
    CHECK(!CryptHashData(hash, (const BYTE *)"more", 4, 0) && GetLastError() == (DWORD)NTE_BAD_HASH_STATE,
          "hash-data-after-value");
    length = sizeof digest;
    BOOL again = CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    Hex(digest, hex);
    CHECK(again && qintest_same(hex, "900150983cd24fb0d6963f7d28e17f72"), "hash-value-unchanged");
    CryptDestroyHash(hash);
}

/* Returns 0 when creating or feeding the hash fails; the caller destroys a returned hash. */
static HCRYPTHASH HashOf(const BYTE *data, DWORD size)
{
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(gProvider, CALG_MD5, 0, 0, &hash) || !CryptHashData(hash, data, size, 0))
        return 0;
    return hash;
}

/* Returns 0 for an unreadable file or a refused blob. CryptSignHashA names only AT_SIGNATURE, not
   a key handle, so importing a private blob into gProvider is what gives signing a key. */
static HCRYPTKEY Import(const char *path)
{
    struct Bytes blob = ReadWhole(path);
    HCRYPTKEY key = 0;
    if (!blob.size || !CryptImportKey(gProvider, blob.data, blob.size, 0, 0, &key))
        return 0;
    return key;
}

/* Each key size: import both blobs, sign the message with the private key
   and verify with the public one; the signature goes out for OpenSSL. */
static void Signatures(const struct Bytes *message)
{
    static const struct {
        const char *name;
        const char *privateBlob;
        const char *publicBlob;
        const char *output;
        DWORD bytes;
    } keys[] = {
        {"sign-512", "keys\\private512.blob", "keys\\public512.blob", "signature512.bin", 64},
        {"sign-1024", "keys\\private1024.blob", "keys\\public1024.blob", "signature1024.bin", 128},
        {"sign-2048", "keys\\private2048.blob", "keys\\public2048.blob", "signature2048.bin", 256},
    };
    for (unsigned i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        HCRYPTKEY privateKey = Import(keys[i].privateBlob);
        HCRYPTKEY publicKey = Import(keys[i].publicBlob);
        HCRYPTHASH hash = HashOf(message->data, message->size);
        BYTE signature[256];
        DWORD needed = 0, length = sizeof signature;
        /* The NULL-buffer call asks for the size, which must be the key's bits / 8: 1024 bits give
           128. That check shows the key just imported is the one signing; the 256-byte buffer fits
           the 2048-bit case. */
        BOOL ok = privateKey && publicKey && hash && CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, NULL, &needed) &&
                  needed == keys[i].bytes && CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, signature, &length) &&
                  length == keys[i].bytes && qintest_write_file(keys[i].output, signature, length);
        HCRYPTHASH check = HashOf(message->data, message->size);
        ok = ok && CryptVerifySignatureA(check, signature, length, publicKey, NULL, 0);
        CHECK(ok, keys[i].name);
        CryptDestroyHash(hash);
        CryptDestroyHash(check);
        CryptDestroyKey(publicKey);
        CryptDestroyKey(privateKey);
    }

    /* A signature buffer one byte short. */
    HCRYPTKEY privateKey = Import("keys\\private1024.blob");
    HCRYPTHASH hash = HashOf(message->data, message->size);
    BYTE signature[128];
    /* Reimporting private1024 makes it the signing key again after the 2048-bit one, so 128 bytes
       are needed and 127 fall one short. */
    DWORD length = 127;
    SetLastError(0);
    CHECK(!CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, signature, &length) && GetLastError() == ERROR_MORE_DATA &&
              length == 128,
          "sign-buffer-too-small");
    CryptDestroyHash(hash);
    CryptDestroyKey(privateKey);

    /* OpenSSL's signature, least significant byte first. */
    struct Bytes theirs = ReadWhole("keys\\openssl1024.sig");
    HCRYPTKEY publicKey = Import("keys\\public1024.blob");
    hash = HashOf(message->data, message->size);
    CHECK(theirs.size == 128 && CryptVerifySignatureA(hash, theirs.data, theirs.size, publicKey, NULL, 0),
          "verify-openssl-signature");
    CryptDestroyHash(hash);

    /* Flipping the lowest bit of the first byte changes the MD5, so OpenSSL's signature must no
       longer verify. The byte is flipped back because message belongs to the caller. */
    message->data[0] ^= 1;
    hash = HashOf(message->data, message->size);
    SetLastError(0);
    CHECK(!CryptVerifySignatureA(hash, theirs.data, theirs.size, publicKey, NULL, 0) &&
              GetLastError() == (DWORD)NTE_BAD_SIGNATURE,
          "verify-changed-data");
    message->data[0] ^= 1;
    CryptDestroyHash(hash);
    CryptDestroyKey(publicKey);
}

static void Rc4(void)
{
    struct Bytes plain = ReadWhole("keys\\plain.txt");
    HCRYPTHASH hash = HashOf(kHashPassword, sizeof kHashPassword - 1);
    HCRYPTKEY key = 0;
    /* With flags 0 the key takes the provider's default length. More than 40 bytes of text keep
       the part after the 17-byte split non-empty. */
    CHECK(plain.size > 40 && hash && CryptDeriveKey(gProvider, CALG_RC4, hash, 0, &key), "rc4-derive");
    BYTE *once = HeapAlloc(GetProcessHeap(), 0, plain.size);
    BYTE *twice = HeapAlloc(GetProcessHeap(), 0, plain.size);
    BYTE *again = HeapAlloc(GetProcessHeap(), 0, plain.size);
    Copy(once, plain.data, plain.size);
    Copy(twice, plain.data, plain.size);
    Copy(again, plain.data, plain.size);
    DWORD all = plain.size, first = 17, rest = plain.size - 17;
    CHECK(CryptEncrypt(key, 0, TRUE, 0, once, &all, plain.size) && all == plain.size &&
              qintest_write_file("rc4.bin", once, all),
          "rc4-one-call");
    /* A non-final call keeps the RC4 stream running and the final one continues it. Matching once
       also shows that once's final call restarted the stream. */
    CHECK(CryptEncrypt(key, 0, FALSE, 0, twice, &first, first) &&
              CryptEncrypt(key, 0, TRUE, 0, twice + 17, &rest, rest) && qintest_same_bytes(once, twice, plain.size),
          "rc4-two-calls");
    all = plain.size;
    CHECK(CryptEncrypt(key, 0, TRUE, 0, again, &all, plain.size) && qintest_same_bytes(once, again, plain.size),
          "rc4-stream-starts-again");
    all = plain.size;
    /* again holds ciphertext, and the previous final call restarted the stream, so decrypting
       yields the text. */
    CHECK(CryptDecrypt(key, 0, TRUE, 0, again, &all) && qintest_same_bytes(again, plain.data, plain.size), "rc4-decrypt");
    CHECK(!qintest_same_bytes(once, plain.data, plain.size), "rc4-changes-text");
    CryptDestroyKey(key);
    CryptDestroyHash(hash);
}

static void Random(void)
{
    BYTE a[32], b[32];
    int zero = 1;
    CHECK(CryptGenRandom(gProvider, sizeof a, a) && CryptGenRandom(gVerifyContext, sizeof b, b), "random-fills");
    for (unsigned i = 0; i < sizeof a; ++i)
        zero &= a[i] == 0;
    /* Equal draws or an all-zero first draw would point to an unfilled or fixed source. */
    CHECK(!qintest_same_bytes(a, b, sizeof a) && !zero, "random-differs");
}

/* Copies a blob and changes one 32-bit field of it. */
static struct Bytes Patched(const struct Bytes *blob, DWORD offset, DWORD value)
{
    /* The offsets follow the key blob layout: a BLOBHEADER with its algorithm id at 4, then
       RSAPUBKEY with magic at 8, bit length at 12 and modulus from 20. The value lands in x86
       little-endian order. */
    struct Bytes copy = {HeapAlloc(GetProcessHeap(), 0, blob->size), blob->size};
    Copy(copy.data, blob->data, blob->size);
    Copy(copy.data + offset, &value, 4);
    return copy;
}

/* Bad input fails with its code and never ends the process. The signing
   rows run before any private key exists. */
static void BadInput(const struct Bytes *message)
{
    HCRYPTHASH hash = HashOf(message->data, message->size);
    BYTE signature[256];
    DWORD length = sizeof signature;
    SetLastError(0);
    /* A fresh keyset holds no signature key; entry runs BadInput before Signatures imports one. */
    CHECK(!CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, signature, &length) && GetLastError() == (DWORD)NTE_NO_KEY,
          "bad-sign-no-key");
    HCRYPTKEY publicKey = Import("keys\\public512.blob");
    SetLastError(0);
    CHECK(publicKey && !CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, signature, &length) &&
              GetLastError() == (DWORD)NTE_NO_KEY,
          "bad-sign-public-key-only");
    HCRYPTKEY privateKey = Import("keys\\private512.blob");
    /* Destroying the handle right after import must leave signing as if no key had been imported. */
    CryptDestroyKey(privateKey);
    SetLastError(0);
    CHECK(privateKey && !CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, signature, &length) &&
              GetLastError() == (DWORD)NTE_NO_KEY,
          "bad-sign-destroyed-key");
    SetLastError(0);
    CHECK(!CryptDestroyKey(privateKey) && GetLastError() == (DWORD)NTE_BAD_KEY, "bad-key-destroyed-twice");

    struct Bytes private512 = ReadWhole("keys\\private512.blob");
    struct Bytes public512 = ReadWhole("keys\\public512.blob");
    /* A key of 320 bits: too small to hold an MD5 signature block. */
    struct Bytes tiny = Patched(&private512, 12, 320);
    /* A 320-bit modulus is 40 bytes, at offsets 20 to 59, and setting its top byte keeps it a full
       320 bits. An MD5 PKCS #1 v1.5 signature needs 16 digest, 18 identifier and at least 11
       padding bytes, 45 in all. */
    tiny.data[20 + 39] = 0xC3; /* the top byte of its 40-byte modulus */
    HCRYPTKEY tinyKey = 0;
    length = sizeof signature;
    SetLastError(0);
    CHECK(CryptImportKey(gProvider, tiny.data, tiny.size, 0, 0, &tinyKey) &&
              !CryptSignHashA(hash, AT_SIGNATURE, NULL, 0, signature, &length) &&
              GetLastError() == (DWORD)NTE_BAD_KEY,
          "bad-sign-key-too-small");
    CryptDestroyKey(tinyKey);

    BYTE simpleBlob[20] = {SIMPLEBLOB, 2, 0, 0, 0x01, 0x68, 0, 0};
    BYTE plainTextBlob[20] = {8, 2, 0, 0, 0x01, 0x68, 0, 0};
    struct Bytes simple = {simpleBlob, sizeof simpleBlob}, plainText = {plainTextBlob, sizeof plainTextBlob};
    struct Bytes wrongMagic = Patched(&public512, 8, 0x32415352);
    /* Bit lengths of 0, of 7 (not a whole byte) and of 0xFFFFFFF8 (0x1FFFFFFF bytes, far past the
       blob's end) must each be refused. */
    struct Bytes bitlen0 = Patched(&public512, 12, 0);
    struct Bytes bitlen7 = Patched(&private512, 12, 7);
    struct Bytes bitlenHuge = Patched(&private512, 12, 0xFFFFFFF8);
    struct Bytes keyExchange = Patched(&private512, 4, CALG_RSA_KEYX);
    /* The short blobs share the read data and only report one byte less, so everything but their
       end is intact. */
    struct Bytes oneShort = {private512.data, private512.size - 1};
    struct Bytes publicOneShort = {public512.data, public512.size - 1};
    /* names, blobs and codes are read by one index, so a row must be added at the same place in
       all three. */
    static const char *names[] = {"bad-blob-simple",         "bad-blob-plaintext",   "bad-blob-wrong-magic",
                                  "bad-blob-bitlen-0",       "bad-blob-bitlen-7",    "bad-blob-bitlen-huge",
                                  "bad-blob-private-keyx",   "bad-blob-one-byte-short", "bad-blob-public-one-byte-short"};
    const struct Bytes *blobs[] = {&simple, &plainText, &wrongMagic, &bitlen0, &bitlen7,
                                   &bitlenHuge, &keyExchange, &oneShort, &publicOneShort};
    static const DWORD codes[] = {(DWORD)NTE_BAD_TYPE, (DWORD)NTE_BAD_TYPE, (DWORD)NTE_BAD_DATA,
                                  (DWORD)NTE_BAD_DATA, (DWORD)NTE_BAD_DATA, (DWORD)NTE_BAD_DATA,
                                  (DWORD)NTE_BAD_ALGID, (DWORD)NTE_BAD_DATA, (DWORD)NTE_BAD_DATA};
    for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i) {
        HCRYPTKEY key = 0;
        SetLastError(0);
        BOOL ok = CryptImportKey(gProvider, blobs[i]->data, blobs[i]->size, 0, 0, &key);
        /* key must also stay 0, so a refused import hands back no handle. */
        qintest_check(!ok && key == 0 && GetLastError() == codes[i], names[i], "import refused with its code",
                      GetLastError());
    }

    /* Destroyed at once, so both later calls use a stale handle. */
    HCRYPTHASH stale = HashOf((const BYTE *)"x", 1);
    CryptDestroyHash(stale);
    SetLastError(0);
    CHECK(!CryptHashData(stale, (const BYTE *)"x", 1, 0) && GetLastError() == (DWORD)NTE_BAD_HASH,
          "bad-hash-used-after-destroy");
    SetLastError(0);
    CHECK(!CryptDestroyHash(stale) && GetLastError() == (DWORD)NTE_BAD_HASH, "bad-hash-destroyed-twice");

    HCRYPTKEY derived = 0;
    SetLastError(0);
    /* The key length sits in the upper 16 bits of the flags; both 4096 and 32 bits must be
       refused. */
    CHECK(!CryptDeriveKey(gProvider, CALG_RC4, hash, 4096 << 16, &derived) && GetLastError() == (DWORD)NTE_BAD_FLAGS,
          "bad-derive-4096-bits");
    SetLastError(0);
    CHECK(!CryptDeriveKey(gProvider, CALG_RC4, hash, 32 << 16, &derived) && GetLastError() == (DWORD)NTE_BAD_FLAGS,
          "bad-derive-32-bits");
    SetLastError(0);
    CHECK(!CryptGenRandom(gProvider, 16, NULL) && GetLastError() == ERROR_INVALID_PARAMETER, "bad-random-null-buffer");
    CryptDestroyHash(hash);
    CryptDestroyKey(publicKey);
}

void entry(void)
{
    struct Bytes message = ReadWhole("keys\\message.txt");
    CHECK(message.size > 0, "fixtures-present");
    /* A 2048-bit public blob is 20 bytes of header and RSAPUBKEY plus a 256-byte modulus, 276 in
       all. */
    CHECK_EQ(ReadWhole("keys\\public2048.blob").size, 20 + 256, "fixtures-public-blob-size");
    Contexts();
    /* BadInput comes before Signatures so that its signing rows find no private key in the
       container. */
    BadInput(&message);
    Md5Suite();
    HashParameters();
    Signatures(&message);
    Rc4();
    Random();
    qintest_finish();
}

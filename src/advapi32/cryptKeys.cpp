// RSA keys from key blobs, MD5 signatures (PKCS #1 v1.5), and RC4 keys
// derived from an MD5 hash. No key component, derived key or signature
// block is ever logged.
#include "advapi32/crypt.h"

#include "advapi32/cryptObjects.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The largest key a blob may hold, in bits.
constexpr DWORD kMaxKeyBits = 16384;
// The key material of a blob starts at this offset: 8 + 12 = 20 bytes.
constexpr DWORD kBlobHeadersSize = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
// EMSA-PKCS1-v1_5 for MD5: 00 01, at least 8 bytes FF, 00, the DigestInfo
// prefix, the digest.
constexpr BYTE kMd5DigestInfo[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                   0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr DWORD kMinimumPadding = 8;
// The minimum is three fixed bytes (00 01 and the 00 separator), 8 padding bytes, the 18-byte
// prefix and the digest. With MD5's 16 bytes that is 45 bytes, so keys of 360 bits or more can
// sign.
constexpr DWORD kSmallestSigningKey = 3 + kMinimumPadding + sizeof kMd5DigestInfo + kMd5Size;
// RC4 key lengths a derivation may ask for, in bits.
constexpr DWORD kSmallestRc4Bits = 40;
// These bounds apply to the bit count CryptDeriveKey reads from the top 16 bits of its flags.
constexpr DWORD kLargestRc4Bits = 128;
// Five bytes is 40 bits, the length used when the flags name none; keys of this length get the
// zero salt unless CRYPT_NO_SALT is set.
constexpr DWORD kDefaultRc4Bytes = 5;

// The signing key: the private key imported last, 0 once destroyed.
std::mutex gSigningKeyGuard;
// Each private-blob import overwrites it. CryptDestroyKey clears it only when it names the key
// being destroyed, and every read and write happens under gSigningKeyGuard.
HCRYPTKEY gSigningKey = 0;

// A number of the blob, least significant byte first, turned big-endian.
std::vector<BYTE> BigEndian(const BYTE* bytes, DWORD size)
{
    // The bytes are copied in reverse order, so 01 02 03 becomes 03 02 01.
    return std::vector<BYTE>(std::reverse_iterator<const BYTE*>(bytes + size),
                             std::reverse_iterator<const BYTE*>(bytes));
}

// This only wraps a pointer into `bytes` with its size, so the vector must outlive every use of
// the Number.
RsaKey::Number AsNumber(const std::vector<BYTE>& bytes)
{
    return RsaKey::Number{bytes.data(), static_cast<DWORD>(bytes.size())};
}

// Checks a blob's RSA headers; the key length in bytes, or 0 with the last
// error set.
DWORD CheckRsaHeaders(const BLOBHEADER& header, const RSAPUBKEY& rsa, DWORD magic, bool privateKey)
{
    // Each check logs and sets its own last error. Zero can serve as the failure value because a
    // valid key never has 0 bytes.
    if (rsa.magic != magic) {
        Qin_Log(QIN_LOG_WARNING, "CryptImportKey() wrong magic 0x%08x", rsa.magic);
        Qin_SetLastError(NTE_BAD_DATA);
        return 0;
    }
    bool algorithmOk = header.aiKeyAlg == CALG_RSA_SIGN || (privateKey && header.aiKeyAlg == AT_SIGNATURE);
    if (!algorithmOk) {
        Qin_Log(QIN_LOG_WARNING, "CryptImportKey() key algorithm 0x%x is not offered", header.aiKeyAlg);
        Qin_SetLastError(NTE_BAD_ALGID);
        return 0;
    }
    // For example, 1024 bits gives 128 key bytes, while 1020 bits and 16392 bits are both refused.
    if (rsa.bitlen == 0 || rsa.bitlen > kMaxKeyBits || rsa.bitlen % 8 != 0) {
        Qin_Log(QIN_LOG_WARNING, "CryptImportKey() unusable key length of %u bits", rsa.bitlen);
        Qin_SetLastError(NTE_BAD_DATA);
        return 0;
    }
    return rsa.bitlen / 8;
}

std::unique_ptr<RsaKey> ImportRsa(const BYTE* material, DWORD available, DWORD keyBytes, const RSAPUBKEY& rsa,
                                  bool privateKey)
{
    // Each CRT part is half the modulus, rounded up.
    DWORD half = (keyBytes + 1) / 2;
    // A public blob holds only the modulus. A private one holds the modulus, five CRT parts and
    // the private exponent, so a 1024-bit key needs 128 bytes public, or 2*128 + 5*64 = 576
    // private.
    DWORD needed = privateKey ? 2 * keyBytes + 5 * half : keyBytes;
    if (available < needed) {
        Qin_Log(QIN_LOG_WARNING, "CryptImportKey() blob holds %u key bytes, its key needs %u", available, needed);
        Qin_SetLastError(NTE_BAD_DATA);
        return nullptr;
    }
    // A modulus of bitlen bits has its top byte set: the key length and
    // the modulus length then agree.
    if (material[keyBytes - 1] == 0) {
        Qin_Log(QIN_LOG_WARNING, "CryptImportKey() modulus is shorter than its %u bits", rsa.bitlen);
        Qin_SetLastError(NTE_BAD_DATA);
        return nullptr;
    }
    // The vectors must stay alive until MakePublic or MakePrivate returns, since AsNumber only
    // points into them.
    std::vector<BYTE> modulus = BigEndian(material, keyBytes);
    std::unique_ptr<RsaKey> key;
    if (!privateKey) {
        key = RsaKey::MakePublic(AsNumber(modulus), rsa.pubexp);
    } else {
        // The parts follow the modulus in this order; for a 128-byte key they start at offsets
        // 128, 192, 256, 320, 384 and 448.
        const BYTE* part = material + keyBytes;
        std::vector<BYTE> prime1 = BigEndian(part, half);
        std::vector<BYTE> prime2 = BigEndian(part + half, half);
        std::vector<BYTE> exponent1 = BigEndian(part + 2 * half, half);
        std::vector<BYTE> exponent2 = BigEndian(part + 3 * half, half);
        std::vector<BYTE> coefficient = BigEndian(part + 4 * half, half);
        std::vector<BYTE> privateExponent = BigEndian(part + 5 * half, keyBytes);
        key = RsaKey::MakePrivate(AsNumber(modulus), rsa.pubexp, AsNumber(prime1), AsNumber(prime2),
                                  AsNumber(exponent1), AsNumber(exponent2), AsNumber(coefficient),
                                  AsNumber(privateExponent));
    }
    // A null key means the big integers could not be built; the caller then returns FALSE with
    // NTE_FAIL already set.
    if (!key) {
        Qin_Log(QIN_LOG_ERROR, "CryptImportKey() the big integers could not be set up");
        Qin_SetLastError(NTE_FAIL);
    }
    return key;
}

// The k-byte EMSA-PKCS1-v1_5 block of an MD5 value (k at least
// kSmallestSigningKey).
std::vector<BYTE> Md5SignatureBlock(const BYTE* md5, DWORD k)
{
    // Every byte starts as FF, so only the leading pair, the separator and the tail need writing.
    // For k = 64 with a 16-byte digest, the tail starts at 64 - 16 - 18 = 30, the separator is
    // byte 29, and bytes 2 to 28 stay FF.
    std::vector<BYTE> block(k, 0xFF);
    block[0] = 0x00;
    block[1] = 0x01;
    BYTE* tail = block.data() + k - kMd5Size - sizeof kMd5DigestInfo;
    tail[-1] = 0x00;
    std::memcpy(tail, kMd5DigestInfo, sizeof kMd5DigestInfo);
    std::memcpy(tail + sizeof kMd5DigestInfo, md5, kMd5Size);
    return block;
}

// Only imported keys carry an RSA object; keys from CryptDeriveKey leave it null.
bool IsRsa(const CryptKey& key)
{
    return key.rsa != nullptr;
}

// Encryption and decryption are one operation: RC4 runs the same way in
// both directions. `bufferLength` is the encrypting caller's buffer size.
BOOL RunRc4(const char* caller, HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
            DWORD* dataLength, const DWORD* bufferLength)
{
    // RC4 keys and RSA keys share one table, so the algorithm check keeps an imported RSA key out
    // of here.
    std::shared_ptr<CryptKey> object = Crypt_Keys().Get(key);
    if (!object || object->algorithm != CALG_RC4)
        return Qin_Fail(FALSE_, NTE_BAD_KEY, QIN_LOG_WARNING, "%s() 0x%x is not an RC4 key", caller, key);
    if (hash != 0)
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "%s() hashing while encrypting is not offered", caller);
    if (flags != 0)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING, "RunRc4: flags this provider does not take");
    if (!data || !dataLength)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RunRc4: a missing or invalid argument");
    // Only encryption passes a buffer size; decryption passes null and skips this check. RC4 keeps
    // the length unchanged, so the buffer only has to hold the data itself.
    if (bufferLength && *bufferLength < *dataLength)
        return Qin_Fail(FALSE_, ERROR_MORE_DATA, QIN_LOG_WARNING, "RunRc4: the buffer is too small for the value");
    // The data is processed in place. The stream state carries over between non-final calls, so a
    // message split across several calls runs on one continuous keystream.
    if (*dataLength != 0)
        rc4_stream_crypt(&object->rc4, data, *dataLength, data);
    // The last piece of a message ends its stream: the next call starts a
    // new one.
    if (final)
        object->RestartStream();
    return TRUE_;
}

} // namespace

// The RC4 state is reset from the key bytes followed by the salt; a default 40-bit key with its
// salt gives 5 + 11 = 16 bytes.
void CryptKey::RestartStream()
{
    rc4_stream_setup(&rc4, keyValue, keyLength + saltLength);
}

CryptHandleTable<CryptKey>& Crypt_Keys()
{
    // Imported RSA keys and derived RC4 keys share this table; their `algorithm` and whether `rsa`
    // is set tell them apart.
    static CryptHandleTable<CryptKey> table(0x00C80000);
    return table;
}

BOOL WINAPI Qin_CryptImportKey(HCRYPTPROV, const BYTE* data, DWORD dataLength, HCRYPTKEY, DWORD, HCRYPTKEY* key)
{
    // The provider, the public-key handle and the flags are ignored. The length check grows only
    // once the blob type is known.
    if (!data || !key)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptImportKey: a missing or invalid argument");
    if (dataLength < sizeof(BLOBHEADER))
        return Qin_Fail(FALSE_, NTE_BAD_DATA, QIN_LOG_WARNING, "CryptImportKey: malformed data");
    BLOBHEADER header;
    std::memcpy(&header, data, sizeof header);
    // Both refusals log at debug level, whereas malformed data logs a warning.
    if (header.bType == SIMPLEBLOB)
        return Qin_Fail(FALSE_, NTE_BAD_TYPE, QIN_LOG_DEBUG, "simple blob");
    if (header.bType != PUBLICKEYBLOB && header.bType != PRIVATEKEYBLOB)
        return Qin_Fail(FALSE_, NTE_BAD_TYPE, QIN_LOG_DEBUG, "unknown blob");
    if (dataLength < kBlobHeadersSize)
        return Qin_Fail(FALSE_, NTE_BAD_DATA, QIN_LOG_WARNING, "CryptImportKey: malformed data");
    RSAPUBKEY rsa;
    std::memcpy(&rsa, data + sizeof header, sizeof rsa);
    bool privateKey = header.bType == PRIVATEKEYBLOB;
    // The expected magic depends on the blob type, so a public blob that carries the private magic
    // is refused.
    DWORD keyBytes = CheckRsaHeaders(header, rsa, privateKey ? kRsaPrivateMagic : kRsaPublicMagic, privateKey);
    if (keyBytes == 0)
        return FALSE_;
    auto object = std::make_shared<CryptKey>();
    // Only the bytes after the headers are passed on, and ImportRsa refuses them if they are fewer
    // than the key needs.
    object->rsa = ImportRsa(data + kBlobHeadersSize, dataLength - kBlobHeadersSize, keyBytes, rsa, privateKey);
    if (!object->rsa)
        return FALSE_;
    object->algorithm = header.aiKeyAlg;
    object->keyLength = keyBytes;
    HCRYPTKEY handle = Crypt_Keys().Add(object);
    // The new handle replaces any earlier signing key; the earlier key keeps its own handle, but
    // CryptSignHashA no longer uses it.
    if (privateKey) {
        std::lock_guard<std::mutex> guard(gSigningKeyGuard);
        gSigningKey = handle;
    }
    *key = handle;
    return TRUE_;
}

BOOL WINAPI Qin_CryptDestroyKey(HCRYPTKEY key)
{
    if (key == 0)
        return TRUE_;
    if (!Crypt_Keys().Remove(key))
        return Qin_Fail(FALSE_, NTE_BAD_KEY, QIN_LOG_WARNING, "CryptDestroyKey() unknown key 0x%x", key);
    // The signing key is cleared only when it names this handle, so destroying a public or RC4 key
    // leaves signing as it was.
    std::lock_guard<std::mutex> guard(gSigningKeyGuard);
    if (gSigningKey == key)
        gSigningKey = 0;
    return TRUE_;
}

BOOL WINAPI Qin_CryptSignHashA(HCRYPTHASH hash, DWORD keySpec, LPCSTR description, DWORD flags, BYTE* signature,
                               DWORD* signatureLength)
{
    std::shared_ptr<CryptHash> hashObject = Crypt_Hashes().Get(hash);
    if (!hashObject)
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "CryptSignHashA() unknown hash 0x%x", hash);
    // A description string is refused, and `signatureLength` must be given even when only the size
    // is wanted.
    if (description || !signatureLength)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptSignHashA: a missing or invalid argument");
    if (flags != 0)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING, "CryptSignHashA: flags this provider does not take");
    if (keySpec != AT_SIGNATURE)
        return Qin_Fail(FALSE_, NTE_NO_KEY, QIN_LOG_WARNING,
                        "CryptSignHashA() key spec %u: only the signature key is offered", keySpec);
    std::shared_ptr<CryptKey> key;
    {
        std::lock_guard<std::mutex> guard(gSigningKeyGuard);
        // The handle is read under the lock; the shared_ptr then keeps the key alive for the rest
        // of the call, even if it is destroyed concurrently.
        key = Crypt_Keys().Get(gSigningKey);
    }
    if (!key)
        return Qin_Fail(FALSE_, NTE_NO_KEY, QIN_LOG_WARNING, "CryptSignHashA() no private key has been imported");
    DWORD k = key->keyLength;
    if (k < kSmallestSigningKey)
        return Qin_Fail(FALSE_, NTE_BAD_KEY, QIN_LOG_WARNING,
                        "CryptSignHashA() a %u-byte key is too small for an MD5 signature", k);
    // When the buffer is null, only the size is returned; the hash stays open, since Value() is
    // not called here.
    if (!signature) {
        *signatureLength = k;
        return TRUE_;
    }
    if (*signatureLength < k) {
        *signatureLength = k;
        return Qin_Fail(FALSE_, ERROR_MORE_DATA, QIN_LOG_WARNING,
                        "CryptSignHashA: the buffer is too small for the value");
    }
    *signatureLength = k;
    // Value() closes the hash, so a signed hash can take no further data.
    std::vector<BYTE> block = Md5SignatureBlock(hashObject->Value(), k);
    std::vector<BYTE> result(k);
    if (!key->rsa->PrivateOperation(block.data(), result.data()))
        return Qin_Fail(FALSE_, NTE_FAIL, QIN_LOG_ERROR, "CryptSignHashA() the RSA private-key operation failed");
    // The RSA result is big-endian, so it is written back least significant byte first, the byte
    // order of the blobs.
    std::reverse_copy(result.begin(), result.end(), signature);
    return TRUE_;
}

BOOL WINAPI Qin_CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength,
                                      HCRYPTKEY publicKey, LPCSTR description, DWORD flags)
{
    std::shared_ptr<CryptHash> hashObject = Crypt_Hashes().Get(hash);
    if (!hashObject)
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "CryptVerifySignatureA() unknown hash 0x%x", hash);
    std::shared_ptr<CryptKey> key = Crypt_Keys().Get(publicKey);
    // Any RSA key works here, an imported private one included, since only its public operation is
    // used; RC4 keys are refused.
    if (!key || !IsRsa(*key))
        return Qin_Fail(FALSE_, NTE_BAD_KEY, QIN_LOG_WARNING,
                        "CryptVerifySignatureA() 0x%x is not an RSA key", publicKey);
    if (!signature || description)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptVerifySignatureA: a missing or invalid argument");
    if (flags != 0)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING,
                        "CryptVerifySignatureA: flags this provider does not take");
    DWORD k = key->keyLength;
    if (k < kSmallestSigningKey)
        return Qin_Fail(FALSE_, NTE_BAD_KEY, QIN_LOG_WARNING,
                        "CryptVerifySignatureA() a %u-byte key is too small for an MD5 signature", k);
    // The signature must be exactly the key length; any other length is refused before any RSA
    // work is done.
    if (signatureLength != k)
        return Qin_Fail(FALSE_, NTE_BAD_SIGNATURE, QIN_LOG_WARNING,
                        "CryptVerifySignatureA: the signature does not match");
    std::vector<BYTE> expected = Md5SignatureBlock(hashObject->Value(), k);
    // The signature arrives least significant byte first and is reversed into the big-endian order
    // the RSA operation takes.
    std::vector<BYTE> reversed(signature, signature + k);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<BYTE> result(k);
    if (!key->rsa->PublicOperation(reversed.data(), result.data()))
        return Qin_Fail(FALSE_, NTE_FAIL, QIN_LOG_WARNING,
                        "CryptVerifySignatureA() the RSA public-key operation failed");
    // The whole recovered block must equal the expected one, so a padding difference is refused
    // just as a different digest is.
    if (result != expected)
        return Qin_Fail(FALSE_, NTE_BAD_SIGNATURE, QIN_LOG_WARNING,
                        "CryptVerifySignatureA: the signature does not match");
    return TRUE_;
}

BOOL WINAPI Qin_CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH baseData, DWORD flags,
                               HCRYPTKEY* key)
{
    // Here the provider only has to be non-zero; no check of which handle it is applies.
    if (!provider || !baseData)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "CryptDeriveKey: not a handle of this kind");
    if (!key)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptDeriveKey: a missing or invalid argument");
    std::shared_ptr<CryptHash> hashObject = Crypt_Hashes().Get(baseData);
    if (!hashObject)
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "CryptDeriveKey() unknown hash 0x%x", baseData);
    // The class test passes any data-encryption algorithm, and the equality test narrows that to
    // RC4. On refusal, *key is set to 0.
    if (((algorithm >> 13) & 7) != ALG_CLASS_DATA_ENCRYPT || algorithm != CALG_RC4) {
        Qin_Log(QIN_LOG_WARNING, "CryptDeriveKey() algorithm 0x%x is not offered, only RC4", algorithm);
        *key = 0;
        return Qin_Fail(FALSE_, NTE_BAD_ALGID, QIN_LOG_WARNING,
                        "CryptDeriveKey: an algorithm this provider does not offer");
    }
    if (flags & CRYPT_EXPORTABLE)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING, "CryptDeriveKey() exportable keys are not offered");
    // For example, flags 0x00800000 ask for 128 bits, which is 16 bytes, while 0 in the top half
    // means the default of 5 bytes.
    DWORD bits = flags >> 16;
    if (bits != 0 && (bits < kSmallestRc4Bits || bits > kLargestRc4Bits))
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING,
                        "CryptDeriveKey() an RC4 key of %u bits is outside 40 to 128", bits);
    auto object = std::make_shared<CryptKey>();
    object->algorithm = CALG_RC4;
    object->keyLength = bits ? bits / 8 : kDefaultRc4Bytes;
    // A 40-bit key is salted with zeros to 128 bits unless told otherwise.
    if ((flags & CRYPT_CREATE_SALT) || (object->keyLength == kDefaultRc4Bytes && !(flags & CRYPT_NO_SALT)))
        object->saltLength = kMd5Size - object->keyLength;
    // The key is the first keyLength bytes of the digest, and reading the digest closes the hash.
    std::memcpy(object->keyValue, hashObject->Value(), object->keyLength);
    object->RestartStream();
    *key = Crypt_Keys().Add(object);
    return TRUE_;
}

BOOL WINAPI Qin_CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                             DWORD* dataLength, DWORD bufferLength)
{
    // Encryption passes its buffer size so that RunRc4 can refuse a buffer smaller than the data.
    return RunRc4("CryptEncrypt", key, hash, final, flags, data, dataLength, &bufferLength);
}

BOOL WINAPI Qin_CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                             DWORD* dataLength)
{
    // Decryption passes no buffer size, because it rewrites exactly *dataLength bytes in place.
    return RunRc4("CryptDecrypt", key, hash, final, flags, data, dataLength, nullptr);
}

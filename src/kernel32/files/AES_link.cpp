/*
 * Forwards every archive-layer encrypt and decrypt call to one cipher, built from the build's
 * archive key on the first call of any function here; the Start calls only trigger that
 * construction.
 */
#include "kernel32/files/AES_link.h"

#include "archive/cipher.h"
#include "build_config.h"

const archive::Cipher& ZAFS_Cipher()
{
    // A function-local static is initialised once, even when threads race on the first call.
    static const archive::Cipher cipher(kQinArchiveKey);
    return cipher;
}

void ZAFS_StartEncryption()
{
    // Called only to force construction; the reference is discarded.
    ZAFS_Cipher();
}

void ZAFS_EncryptBlock(const unsigned char* in, unsigned char* out)
{
    ZAFS_Cipher().EncryptBlock(in, out);
}

void ZAFS_Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    ZAFS_Cipher().EncryptChain(in, out, blocks);
}

void ZAFS_StartDecryption()
{
    ZAFS_Cipher();
}

void ZAFS_DecryptBlock(const unsigned char* in, unsigned char* out)
{
    ZAFS_Cipher().DecryptBlock(in, out);
}

void ZAFS_DecryptBlocksInPlace(unsigned char* first, unsigned long stride, unsigned long count)
{
    ZAFS_Cipher().DecryptBlocksInPlace(first, stride, count);
}

void ZAFS_Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    ZAFS_Cipher().DecryptChain(in, out, blocks);
}

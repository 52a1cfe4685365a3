#include "kernel32/AES_link.h"

#include "build_config.h"
#include "kernel32/AES.h"
#include "kernel32/zafsAssert.h"

namespace {

// Created by the mount on the main thread before any game thread runs;
// afterwards only read, so block decryption needs no lock.
AES* gAes = nullptr;

AES& Cipher()
{
    if (!gAes) {
        gAes = new AES;
        gAes->SetParameters(128, 128);
    }
    return *gAes;
}

} // namespace

extern "C" {

void ZAFS_StartEncryption()
{
    Cipher().StartEncryption(kQinArchiveKey);
}

void ZAFS_EncryptBlock(const unsigned char* in, unsigned char* out)
{
    ZAFS_ASSERT(gAes);
    gAes->EncryptBlock(in, out);
}

void ZAFS_Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    Cipher().StartEncryption(kQinArchiveKey);
    gAes->Encrypt(in, out, blocks, AES::CBC);
}

void ZAFS_StartDecryption()
{
    Cipher().StartDecryption(kQinArchiveKey);
}

void ZAFS_DecryptBlock(const unsigned char* in, unsigned char* out)
{
    ZAFS_ASSERT(gAes);
    gAes->DecryptBlock(in, out);
}

void ZAFS_Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    Cipher().StartDecryption(kQinArchiveKey);
    gAes->Decrypt(in, out, blocks, AES::CBC);
}

}

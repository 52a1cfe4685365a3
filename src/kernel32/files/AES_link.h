// The archive layer's cipher: the archive library's AES under the archive
// key of the build. Directories are CBC with a zero chaining block; file
// data is deciphered one ECB block at a time.
#pragma once

namespace archive {
class Cipher;
}

// Made on first use, then only read: safe from every thread.
const archive::Cipher& ZAFS_Cipher();

// The cipher's operations under the names the archive layer knows them by.
// The Start calls only make sure the cipher exists.
void ZAFS_StartEncryption();
void ZAFS_EncryptBlock(const unsigned char* in, unsigned char* out);
void ZAFS_Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks);
void ZAFS_StartDecryption();
void ZAFS_DecryptBlock(const unsigned char* in, unsigned char* out);
// `count` blocks `stride` bytes apart, each deciphered in place (ECB).
void ZAFS_DecryptBlocksInPlace(unsigned char* first, unsigned long stride, unsigned long count);
void ZAFS_Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks);

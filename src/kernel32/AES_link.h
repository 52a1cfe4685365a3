// The archive layer's cipher: one process-wide AES-128 object over the
// archive key of the build. Directories are CBC with a zero chaining block;
// file data is deciphered one ECB block at a time.
#pragma once

extern "C" {

void ZAFS_StartEncryption();
// Needs a Start call (or ZAFS_Encrypt) before it; uses the schedule held.
void ZAFS_EncryptBlock(const unsigned char* in, unsigned char* out);
void ZAFS_Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks);

void ZAFS_StartDecryption();
// Needs a Start call (or ZAFS_Decrypt) before it; uses the schedule held.
void ZAFS_DecryptBlock(const unsigned char* in, unsigned char* out);
// `count` blocks `stride` bytes apart, each deciphered in place (ECB).
void ZAFS_DecryptBlocksInPlace(unsigned char* first, unsigned long stride, unsigned long count);
void ZAFS_Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks);

}

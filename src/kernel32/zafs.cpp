#include "kernel32/zafs.h"

#include "common/pending.h"
#include "kernel32/AES_link.h"

bool ZAFS_Setup(const char*, int)
{
    Qin_Int_NotAvailableYet("archive mounting");
    return false;
}

HANDLE ZAFS_OpenExec(char*, unsigned)
{
    return nullptr;
}

void ZAFS_Close(HANDLE)
{
}

void ZAFS_SetCurrentDirectory(const char*)
{
}

void ZAFS_Destroy()
{
}

bool ZAFS_Int_DecodeDirectory(const uint8_t* encrypted, const zafs::PackHeader& header,
                              const std::vector<uint64_t>& packDataEnds, std::vector<uint8_t>* directory,
                              std::string* error)
{
    // Leaves the decryption schedule in place for the file blocks read later.
    ZAFS_StartDecryption();
    auto decrypt = [](const uint8_t* in, uint8_t* out, unsigned long blocks) { ZAFS_Decrypt(in, out, blocks); };
    return zafs::DecodeDirectory(encrypted, header.directorySize, header, packDataEnds, decrypt, directory, error);
}

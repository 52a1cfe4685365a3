/*
 * Turns Direct3D format values into their enumerator names for log lines, and lists every format
 * that has a name. Both functions walk one static table of value-name pairs in its written order,
 * so the table is the only place where a format gains a name.
 */
#include "d3d9/formats/formatNames.h"

namespace {

struct FormatName {
    D3DFORMAT format;
    const char* name;
};

// Pastes the token onto D3DFMT_ for the value and stringizes it for the name, so QIN_FORMAT(DXT1)
// gives {D3DFMT_DXT1, "D3DFMT_DXT1"} and a name cannot drift from its value.
#define QIN_FORMAT(name) {D3DFMT_##name, "D3DFMT_" #name}
const FormatName kFormatNames[] = {
    QIN_FORMAT(UNKNOWN),       QIN_FORMAT(R8G8B8),       QIN_FORMAT(A8R8G8B8),     QIN_FORMAT(X8R8G8B8),
    QIN_FORMAT(R5G6B5),        QIN_FORMAT(X1R5G5B5),     QIN_FORMAT(A1R5G5B5),     QIN_FORMAT(A4R4G4B4),
    QIN_FORMAT(R3G3B2),        QIN_FORMAT(A8),           QIN_FORMAT(A8R3G3B2),     QIN_FORMAT(X4R4G4B4),
    QIN_FORMAT(A2B10G10R10),   QIN_FORMAT(A8B8G8R8),     QIN_FORMAT(X8B8G8R8),     QIN_FORMAT(G16R16),
    QIN_FORMAT(A2R10G10B10),   QIN_FORMAT(A16B16G16R16), QIN_FORMAT(A8P8),         QIN_FORMAT(P8),
    QIN_FORMAT(L8),            QIN_FORMAT(A8L8),         QIN_FORMAT(A4L4),         QIN_FORMAT(V8U8),
    QIN_FORMAT(L6V5U5),        QIN_FORMAT(X8L8V8U8),     QIN_FORMAT(Q8W8V8U8),     QIN_FORMAT(V16U16),
    QIN_FORMAT(A2W10V10U10),   QIN_FORMAT(UYVY),         QIN_FORMAT(R8G8_B8G8),    QIN_FORMAT(YUY2),
    QIN_FORMAT(G8R8_G8B8),     QIN_FORMAT(DXT1),         QIN_FORMAT(DXT2),         QIN_FORMAT(DXT3),
    QIN_FORMAT(DXT4),          QIN_FORMAT(DXT5),         QIN_FORMAT(D16_LOCKABLE), QIN_FORMAT(D32),
    QIN_FORMAT(D15S1),         QIN_FORMAT(D24S8),        QIN_FORMAT(D24X8),        QIN_FORMAT(D24X4S4),
    QIN_FORMAT(D16),           QIN_FORMAT(L16),          QIN_FORMAT(D32F_LOCKABLE), QIN_FORMAT(D24FS8),
    QIN_FORMAT(VERTEXDATA),    QIN_FORMAT(INDEX16),      QIN_FORMAT(INDEX32),      QIN_FORMAT(Q16W16V16U16),
    QIN_FORMAT(MULTI2_ARGB8),  QIN_FORMAT(R16F),         QIN_FORMAT(G16R16F),      QIN_FORMAT(A16B16G16R16F),
    QIN_FORMAT(R32F),          QIN_FORMAT(G32R32F),      QIN_FORMAT(A32B32G32R32F), QIN_FORMAT(CxV8U8),
    QIN_FORMAT(AL16),          QIN_FORMAT(R16),          QIN_FORMAT(NULL),         QIN_FORMAT(NVDB),
    QIN_FORMAT(DF16),          QIN_FORMAT(DF24),         QIN_FORMAT(INTZ),         QIN_FORMAT(RAWZ),
};
#undef QIN_FORMAT

} // namespace

const char* Qin_Int_GetD3DFormatName(D3DFORMAT format)
{
    // A linear scan; if two entries share a value, the earlier entry's name is returned.
    for (const FormatName& entry : kFormatNames)
        if (entry.format == format)
            return entry.name;
    return "(unknown)";
}

std::vector<D3DFORMAT> Qin_Int_NamedD3DFormats()
{
    // Built anew on each call in table order, so callers may keep or change it freely.
    std::vector<D3DFORMAT> formats;
    for (const FormatName& entry : kFormatNames)
        formats.push_back(entry.format);
    return formats;
}

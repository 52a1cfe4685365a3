/*
 * Turns Direct3D enumeration values and flag masks into their constant names for log lines. Single
 * values map through switches, or through a table indexed by value for multisample types. Flag
 * masks go through JoinBits over tables built with QIN_BIT. Qin_Int_LogD3DPresentParameters
 * combines these helpers with the format names to print a whole presentation-parameter block in
 * one log call.
 */
#include "d3d9/object/logNames.h"

#include "common/logging.h"
#include "d3d9/formats/formatNames.h"

namespace {

// One flag of a mask together with the text printed for it.
struct BitName {
    DWORD bit;
    const char* name;
};

// Walks the table in its own order and appends the name of each entry whose bit overlaps `value`,
// with '|' between names. Output order therefore follows the table, not the bit values. Set bits
// that no entry lists are dropped without notice. For example,
// D3DUSAGE_DYNAMIC|D3DUSAGE_RENDERTARGET prints as "D3DUSAGE_RENDERTARGET|D3DUSAGE_DYNAMIC", and a
// value holding only unlisted bits prints "0".
std::string JoinBits(DWORD value, const BitName* names, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(value & names[i].bit))
            continue;
        if (!text.empty())
            text += '|';
        text += names[i].name;
    }
    return text.empty() ? "0" : text;
}

// Pastes the prefix and the name into the constant's identifier and stringizes both into adjacent
// literals, which join into one. For example, QIN_BIT(D3DUSAGE_, DYNAMIC) becomes
// {D3DUSAGE_DYNAMIC, "D3DUSAGE_" "DYNAMIC"}.
#define QIN_BIT(prefix, name) {prefix##name, #prefix #name}
const BitName kUsageNames[] = {
    QIN_BIT(D3DUSAGE_, RENDERTARGET),     QIN_BIT(D3DUSAGE_, DEPTHSTENCIL),
    QIN_BIT(D3DUSAGE_, WRITEONLY),        QIN_BIT(D3DUSAGE_, SOFTWAREPROCESSING),
    QIN_BIT(D3DUSAGE_, DONOTCLIP),        QIN_BIT(D3DUSAGE_, POINTS),
    QIN_BIT(D3DUSAGE_, RTPATCHES),        QIN_BIT(D3DUSAGE_, NPATCHES),
    QIN_BIT(D3DUSAGE_, DYNAMIC),          QIN_BIT(D3DUSAGE_, AUTOGENMIPMAP),
    QIN_BIT(D3DUSAGE_, DMAP),             QIN_BIT(D3DUSAGE_, QUERY_LEGACYBUMPMAP),
    QIN_BIT(D3DUSAGE_, QUERY_SRGBREAD),   QIN_BIT(D3DUSAGE_, QUERY_FILTER),
    QIN_BIT(D3DUSAGE_, QUERY_SRGBWRITE),  QIN_BIT(D3DUSAGE_, QUERY_POSTPIXELSHADER_BLENDING),
    QIN_BIT(D3DUSAGE_, QUERY_VERTEXTEXTURE), QIN_BIT(D3DUSAGE_, QUERY_WRAPANDMIP),
};

// Used only for the Flags field of the presentation parameters.
const BitName kPresentFlagNames[] = {
    QIN_BIT(D3DPRESENTFLAG_, LOCKABLE_BACKBUFFER),
    QIN_BIT(D3DPRESENTFLAG_, DISCARD_DEPTHSTENCIL),
    QIN_BIT(D3DPRESENTFLAG_, DEVICECLIP),
    QIN_BIT(D3DPRESENTFLAG_, VIDEO),
};
#undef QIN_BIT

// Any swap effect other than these three prints "!!!unknown!!!".
const char* SwapEffectName(D3DSWAPEFFECT effect)
{
    switch (effect) {
    case D3DSWAPEFFECT_DISCARD: return "D3DSWAPEFFECT_DISCARD";
    case D3DSWAPEFFECT_FLIP: return "D3DSWAPEFFECT_FLIP";
    case D3DSWAPEFFECT_COPY: return "D3DSWAPEFFECT_COPY";
    default: return "!!!unknown!!!";
    }
}

const char* TrueFalse(BOOL value)
{
    return value ? "true" : "false";
}

} // namespace

const char* Qin_Int_GetMultisampleName(D3DMULTISAMPLE_TYPE type)
{
    // Indexed directly by the enumeration value, so its 17 entries must stay in value order from 0
    // to 16.
    static const char* const kNames[] = {
        "D3DMULTISAMPLE_NONE",       "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
        "D3DMULTISAMPLE_3_SAMPLES",  "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
        "D3DMULTISAMPLE_6_SAMPLES",  "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
        "D3DMULTISAMPLE_9_SAMPLES",  "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
        "D3DMULTISAMPLE_12_SAMPLES", "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
        "D3DMULTISAMPLE_15_SAMPLES", "D3DMULTISAMPLE_16_SAMPLES",
    };
    // Values above 16 never index the table; they get the unknown text.
    return type <= D3DMULTISAMPLE_16_SAMPLES ? kNames[type] : "!!!unknown!!!";
}

const char* Qin_Int_GetResourcePoolName(D3DPOOL pool)
{
    switch (pool) {
    case D3DPOOL_DEFAULT: return "D3DPOOL_DEFAULT";
    case D3DPOOL_MANAGED: return "D3DPOOL_MANAGED";
    case D3DPOOL_SYSTEMMEM: return "D3DPOOL_SYSTEMMEM";
    case D3DPOOL_SCRATCH: return "D3DPOOL_SCRATCH";
    // The sentinel from logNames.h gets a name of its own, so resources outside every pool show up
    // plainly in logs.
    case kPoolNone: return "D3DPOOL_QIN_NONE";
    default: return "!unknown!";
    }
}

const char* Qin_Int_GetRTypeName(D3DRESOURCETYPE type)
{
    switch (type) {
    case D3DRTYPE_SURFACE: return "D3DRTYPE_SURFACE";
    case D3DRTYPE_VOLUME: return "D3DRTYPE_VOLUME";
    case D3DRTYPE_TEXTURE: return "D3DRTYPE_TEXTURE";
    case D3DRTYPE_VOLUMETEXTURE: return "D3DRTYPE_VOLUMETEXTURE";
    case D3DRTYPE_CUBETEXTURE: return "D3DRTYPE_CUBETEXTURE";
    case D3DRTYPE_VERTEXBUFFER: return "D3DRTYPE_VERTEXBUFFER";
    case D3DRTYPE_INDEXBUFFER: return "D3DRTYPE_INDEXBUFFER";
    default: return "!unknown!";
    }
}

const char* Qin_Int_GetDeviceTypeName(D3DDEVTYPE type)
{
    switch (type) {
    case D3DDEVTYPE_HAL: return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF: return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW: return "D3DDEVTYPE_SW";
    case D3DDEVTYPE_NULLREF: return "D3DDEVTYPE_NULLREF";
    default: return "!unknown!";
    }
}

std::string Qin_Int_GetUsageName(DWORD usage)
{
    return JoinBits(usage, kUsageNames, std::size(kUsageNames));
}

// A null pointer logs nothing.
void Qin_Int_LogD3DPresentParameters(int level, const D3DPRESENT_PARAMETERS* pp)
{
    if (!pp)
        return;
    // The string that JoinBits returns is a temporary that lives until the end of this full
    // expression. Its c_str() pointer therefore stays valid for the whole Qin_Log call.
    Qin_Log(level,
            "    pParams: BackBufferWidth: %u, BackBufferHeight: %u, BackBufferFormat: %s, BackBufferCount: %u\n"
            "             MultiSampleType = %s, MultiSampleQuality = %u\n"
            "             SwapEffect: %s, Windowed: %s, EnableAutoDepthStencil: %s, AutoDepthStencilFormat: %s\n"
            "             Flags: %s, Fullscreen_RefreshRateInHz: %u, PresentationInterval: %u",
            pp->BackBufferWidth, pp->BackBufferHeight, Qin_Int_GetD3DFormatName(pp->BackBufferFormat),
            pp->BackBufferCount, Qin_Int_GetMultisampleName(pp->MultiSampleType), unsigned(pp->MultiSampleQuality),
            SwapEffectName(pp->SwapEffect), TrueFalse(pp->Windowed), TrueFalse(pp->EnableAutoDepthStencil),
            Qin_Int_GetD3DFormatName(pp->AutoDepthStencilFormat),
            JoinBits(pp->Flags, kPresentFlagNames, std::size(kPresentFlagNames)).c_str(),
            pp->FullScreen_RefreshRateInHz, pp->PresentationInterval);
}

/*
 * Turns DirectDraw flag words into readable names joined by "|", and writes surface descriptions,
 * caps and pixel formats to the log. Each public name function passes one fixed table to the Names
 * template, which fills the caller's buffer. The flip and second-caps functions first patch a
 * stack copy of their table so that grouped bits are named sensibly. The log functions build on
 * these names. The description logger chooses the old or new layout from dwSize, then logs caps
 * and the pixel format through the other two loggers, showing only the fields its flags mark.
 */
#include "ddraw/diagnostics.h"

#include "common/logging.h"

#include <cstring>
#include <iterator>

namespace {

// One table row: the bits that must all be set for the name to appear, and the constant's name. A
// row whose bit is zero never matches.
struct Name {
    DWORD bit;
    const char* name;
};

// Fills out with the names of the rows whose every bit is in flags, in table order, joined by "|".
// Each append copies at most size - 1 - used bytes, so the buffer always stays terminated. For
// example, with size 8, appending "DDLOCK_WAIT" stores "DDLOCK_" and every later append copies
// nothing.
template <std::size_t N>
void Names(DWORD flags, const Name (&table)[N], char* out, std::size_t size)
{
    // Without a buffer or without any room, nothing is written, not even a terminator.
    if (!out || size == 0)
        return;
    std::size_t used = 0;
    out[0] = 0;
    auto append = [&](const char* text) {
        std::size_t length = std::strlen(text);
        // used never goes past size - 1, so this subtraction cannot wrap below zero.
        std::size_t room = size - 1 - used;
        std::size_t copied = length < room ? length : room;
        std::memcpy(out + used, text, copied);
        used += copied;
        out[used] = 0;
    };
    bool any = false;
    for (const Name& entry : table) {
        // A row with several bits needs all of them set. The entry.bit test skips zero rows, which
        // would otherwise match any flags value.
        if ((flags & entry.bit) == entry.bit && entry.bit) {
            if (any)
                append("|");
            append(entry.name);
            any = true;
        }
    }
    // This also covers flags whose bits no row names: 0x40 against the lock table gives "0".
    if (!any)
        append("0");
}

const Name kLock[] = {{0x1, "DDLOCK_WAIT"},          {0x2, "DDLOCK_EVENT"},         {0x10, "DDLOCK_READONLY"},
                      {0x20, "DDLOCK_WRITEONLY"},    {0x800, "DDLOCK_NOSYSLOCK"},   {0x1000, "DDLOCK_NOOVERWRITE"},
                      {0x2000, "DDLOCK_DISCARDCONTENTS"}, {0x4000, "DDLOCK_DONOTWAIT"}};
// The interval rows overlap in their bits, so unpatched, INTERVAL3 (0x3000000) would need both of
// its bits set. DDraw_FlipFlagNames rewrites these rows for each call.
const Name kFlip[] = {{0x20, "DDFLIP_DONOTWAIT"},      {0x2, "DDFLIP_EVEN"},          {0x10, "DDFLIP_STEREO"},
                      {0x2000000, "DDFLIP_INTERVAL2"}, {0x3000000, "DDFLIP_INTERVAL3"}, {0x4000000, "DDFLIP_INTERVAL4"},
                      {0x8, "DDFLIP_NOVSYNC"},         {0x4, "DDFLIP_ODD"},           {0x1, "DDFLIP_WAIT"}};
const Name kColorKey[] = {{0x1, "DDCKEY_COLORSPACE"}, {0x2, "DDCKEY_DESTBLT"}, {0x4, "DDCKEY_DESTOVERLAY"},
                          {0x8, "DDCKEY_SRCBLT"},     {0x10, "DDCKEY_SRCOVERLAY"}};
const Name kPixelFormat[] = {
    {0x1, "DDPF_ALPHAPIXELS"},      {0x2, "DDPF_ALPHA"},          {0x80000, "DDPF_ALPHAPREMULT"},
    {0x4, "DDPF_FOURCC"},           {0x8, "DDPF_PALETTEINDEXED4"}, {0x10, "DDPF_PALETTEINDEXEDTO8"},
    {0x20, "DDPF_PALETTEINDEXED8"}, {0x40, "DDPF_RGB"},           {0x80, "DDPF_COMPRESSED"},
    {0x100, "DDPF_RGBTOYUV"},       {0x200, "DDPF_YUV"},          {0x400, "DDPF_ZBUFFER"},
    {0x800, "DDPF_PALETTEINDEXED1"}, {0x1000, "DDPF_PALETTEINDEXED2"}, {0x2000, "DDPF_ZPIXELS"},
    {0x4000, "DDPF_STENCILBUFFER"}};
const Name kCaps[] = {
    {0x1, "DDSCAPS_RESERVED1"},        {0x2, "DDSCAPS_ALPHA"},          {0x4, "DDSCAPS_BACKBUFFER"},
    {0x8, "DDSCAPS_COMPLEX"},          {0x10, "DDSCAPS_FLIP"},          {0x20, "DDSCAPS_FRONTBUFFER"},
    {0x40, "DDSCAPS_OFFSCREENPLAIN"},  {0x80, "DDSCAPS_OVERLAY"},       {0x100, "DDSCAPS_PALETTE"},
    {0x200, "DDSCAPS_PRIMARYSURFACE"}, {0x400, "DDSCAPS_RESERVED3"},    {0x800, "DDSCAPS_SYSTEMMEMORY"},
    {0x1000, "DDSCAPS_TEXTURE"},       {0x2000, "DDSCAPS_3DDEVICE"},    {0x4000, "DDSCAPS_VIDEOMEMORY"},
    {0x8000, "DDSCAPS_VISIBLE"},       {0x10000, "DDSCAPS_WRITEONLY"},  {0x20000, "DDSCAPS_ZBUFFER"},
    {0x40000, "DDSCAPS_OWNDC"},        {0x80000, "DDSCAPS_LIVEVIDEO"},  {0x100000, "DDSCAPS_HWCODEC"},
    {0x200000, "DDSCAPS_MODEX"},       {0x400000, "DDSCAPS_MIPMAP"},    {0x800000, "DDSCAPS_RESERVED2"},
    {0x4000000, "DDSCAPS_ALLOCONLOAD"}, {0x8000000, "DDSCAPS_VIDEOPORT"}, {0x10000000, "DDSCAPS_LOCALVIDMEM"},
    {0x20000000, "DDSCAPS_NONLOCALVIDMEM"}, {0x80000000, "DDSCAPS_OPTIMIZED"}};
// CUBEMAP_ALLFACES shares 0x4000 with CUBEMAP_POSITIVEZ in this table. DDraw_SurfaceCaps2Names
// replaces that bit in its copy before matching.
const Name kCaps2[] = {
    {0x200, "DDSCAPS2_CUBEMAP"},          {0x400, "DDSCAPS2_CUBEMAP_POSITIVEX"}, {0x800, "DDSCAPS2_CUBEMAP_NEGATIVEX"},
    {0x1000, "DDSCAPS2_CUBEMAP_POSITIVEY"}, {0x2000, "DDSCAPS2_CUBEMAP_NEGATIVEY"},
    {0x4000, "DDSCAPS2_CUBEMAP_POSITIVEZ"}, {0x8000, "DDSCAPS2_CUBEMAP_NEGATIVEZ"},
    {0x4000, "DDSCAPS2_CUBEMAP_ALLFACES"}, {0x20000, "DDSCAPS2_D3DTEXTUREMANAGE"},
    {0x40000, "DDSCAPS2_DONOTPERSIST"},    {0x2, "DDSCAPS2_HARDWAREDEINTERLACE"}, {0x800000, "DDSCAPS2_HINTANTIALIASING"},
    {0x4, "DDSCAPS2_HINTDYNAMIC"},         {0x8, "DDSCAPS2_HINTSTATIC"},        {0x10000, "DDSCAPS2_MIPMAPSUBLEVEL"},
    {0x80000, "DDSCAPS2_OPAQUE"},          {0x100000, "DDSCAPS2_STEREOSURFACELEFT"}, {0x10, "DDSCAPS2_TEXTUREMANAGE"}};
// This table covers more description flags than ddrawTypes.h defines, so flags without a constant
// there are still named in logs.
const Name kDesc[] = {
    {0x1, "DDSD_CAPS"},           {0x2, "DDSD_HEIGHT"},         {0x4, "DDSD_WIDTH"},        {0x8, "DDSD_PITCH"},
    {0x20, "DDSD_BACKBUFFERCOUNT"}, {0x40, "DDSD_ZBUFFERBITDEPTH"}, {0x80, "DDSD_ALPHABITDEPTH"},
    {0x800, "DDSD_LPSURFACE"},    {0x1000, "DDSD_PIXELFORMAT"}, {0x2000, "DDSD_CKDESTOVERLAY"},
    {0x4000, "DDSD_CKDESTBLT"},   {0x8000, "DDSD_CKSRCOVERLAY"}, {0x10000, "DDSD_CKSRCBLT"},
    {0x20000, "DDSD_MIPMAPCOUNT"}, {0x40000, "DDSD_REFRESHRATE"}, {0x80000, "DDSD_LINEARSIZE"},
    {0x100000, "DDSD_TEXTURESTAGE"}, {0x400000, "DDSD_SRCVBHANDLE"}};

} // namespace

void DDraw_LockFlagNames(DWORD flags, char* out, std::size_t size)
{
    Names(flags, kLock, out, size);
}

// Works on a stack copy, so the shared table stays unchanged. An interval row that shares any bit
// with flags has its bit narrowed to that overlap, which then always matches. With flags
// 0x2000000, INTERVAL2 and INTERVAL3 both print; INTERVAL4 shares no bit and does not.
void DDraw_FlipFlagNames(DWORD flags, char* out, std::size_t size)
{
    // The interval names share bits: each is named when any of its bits is set.
    Name table[std::size(kFlip)];
    std::memcpy(table, kFlip, sizeof table);
    for (Name& entry : table)
        if ((entry.bit & 0x7000000) && (flags & entry.bit))
            entry.bit = flags & entry.bit;
    Names(flags, table, out, size);
}

void DDraw_ColorKeyFlagNames(DWORD flags, char* out, std::size_t size)
{
    Names(flags, kColorKey, out, size);
}

void DDraw_PixelFormatFlagNames(DWORD flags, char* out, std::size_t size)
{
    Names(flags, kPixelFormat, out, size);
}

void DDraw_SurfaceCapsNames(DWORD caps, char* out, std::size_t size)
{
    Names(caps, kCaps, out, size);
}

// Uses the same copy-and-patch scheme as the flip names. The ALLFACES row's bit becomes whichever
// face bits are set (0xFC00 covers the six faces, 0x400 to 0x8000), or 0 so the row is skipped.
// For example, caps 0x400 prints CUBEMAP_POSITIVEX and CUBEMAP_ALLFACES.
void DDraw_SurfaceCaps2Names(DWORD caps, char* out, std::size_t size)
{
    // "ALLFACES" when any face is named.
    Name table[std::size(kCaps2)];
    std::memcpy(table, kCaps2, sizeof table);
    // The row is found by name because its bit is not unique in the table.
    for (Name& entry : table)
        if (std::strcmp(entry.name, "DDSCAPS2_CUBEMAP_ALLFACES") == 0)
            entry.bit = (caps & 0xFC00) ? (caps & 0xFC00) : 0;
    Names(caps, table, out, size);
}

void DDraw_DescFlagNames(DWORD flags, char* out, std::size_t size)
{
    Names(flags, kDesc, out, size);
}

// Logs every field regardless of the flags, since what the masks mean depends on dwFlags. A null
// format logs nothing.
void LogDDPIXELFORMAT(int level, const DDPIXELFORMAT* format)
{
    if (!format)
        return;
    char flags[512];
    DDraw_PixelFormatFlagNames(format->dwFlags, flags, sizeof flags);
    Qin_Log(level, "PIXELFORMAT %p DATA", static_cast<const void*>(format));
    Qin_Log(level, "    Size: %u", unsigned(format->dwSize));
    Qin_Log(level, "    Flags: %s", flags);
    Qin_Log(level, "    FourCC: 0x%x", unsigned(format->dwFourCC));
    Qin_Log(level, "    RGBBitCount(or other of the union): %u", unsigned(format->dwRGBBitCount));
    Qin_Log(level, "    RBitMask(or other of the union): 0x%x", unsigned(format->dwRBitMask));
    Qin_Log(level, "    GBitMask(or other of the union): 0x%x", unsigned(format->dwGBitMask));
    Qin_Log(level, "    BBitMask(or other of the union): 0x%x", unsigned(format->dwBBitMask));
    Qin_Log(level, "    RGBAlphaBitMask(or other of the union): 0x%x", unsigned(format->dwRGBAlphaBitMask));
    Qin_Log(level, "PIXELFORMAT %p END", static_cast<const void*>(format));
}

// The older record has only one caps word, so with oldRecord the function stops after dwCaps and
// never reads dwCaps2.
void LogDDSCAPS2(int level, const DDSCAPS2* caps, bool oldRecord)
{
    if (!caps)
        return;
    // One buffer serves both lines, because each name call rewrites it from the start.
    char names[1024];
    DDraw_SurfaceCapsNames(caps->dwCaps, names, sizeof names);
    Qin_Log(level, "    Caps: %s", names);
    if (oldRecord)
        return;
    DDraw_SurfaceCaps2Names(caps->dwCaps2, names, sizeof names);
    Qin_Log(level, "    Caps2: %s", names);
}

// Any dwSize other than 124 is taken as the older 108-byte record. Fields past byte 104 and the
// newer-only flags (linear size, mipmap count, alpha depth, texture stage) are then left unread.
void LogDDSURFACEDESC2(int level, const DDSURFACEDESC2* desc)
{
    if (!desc)
        return;
    bool old = desc->dwSize != kSurfaceDesc2Size;
    const char* kind = old ? "DDSURFACEDESC" : "DDSURFACEDESC2";
    char flags[1024];
    DDraw_DescFlagNames(desc->dwFlags, flags, sizeof flags);
    Qin_Log(level, "%s %p DATA", kind, static_cast<const void*>(desc));
    Qin_Log(level, "    Size: %u", unsigned(desc->dwSize));
    // 0x7FF9EE is DDSD_ALL's value, so it is printed by that name instead of as the long joined
    // list.
    Qin_Log(level, "    Flags: %s", desc->dwFlags == 0x7FF9EE ? "DDSD_ALL" : flags);
    if (desc->dwFlags & DDSD_CAPS) {
        DDSCAPS2 caps{};
        // Both layouts keep the first caps word at byte 104, so this copy is correct for either
        // one. A newer record then takes all four caps words.
        std::memcpy(&caps.dwCaps, reinterpret_cast<const std::uint8_t*>(desc) + kSurfaceDescSharedBytes, 4);
        if (!old)
            caps = desc->ddsCaps;
        LogDDSCAPS2(level, &caps, old);
    }
    if (desc->dwFlags & DDSD_WIDTH)
        Qin_Log(level, "    Width: %u", unsigned(desc->dwWidth));
    if (desc->dwFlags & DDSD_HEIGHT)
        Qin_Log(level, "    Height: %u", unsigned(desc->dwHeight));
    if (desc->dwFlags & DDSD_PITCH)
        Qin_Log(level, "    Pitch: %d", int(desc->lPitch));
    // 0x80000 is the table's DDSD_LINEARSIZE. The linear size shares the lPitch slot, so this line
    // prints lPitch as unsigned.
    if (!old && (desc->dwFlags & 0x80000))
        Qin_Log(level, "    Linear size: %u", unsigned(desc->lPitch));
    if (desc->dwFlags & DDSD_BACKBUFFERCOUNT)
        Qin_Log(level, "    Back buffer count: %u", unsigned(desc->dwBackBufferCount));
    // 0x20000 is DDSD_MIPMAPCOUNT, whose count shares dwRefreshRate's slot. With both flags set,
    // the same value prints twice under two labels.
    if (!old && (desc->dwFlags & 0x20000))
        Qin_Log(level, "    Mipmap count: %u", unsigned(desc->dwRefreshRate));
    if (desc->dwFlags & DDSD_REFRESHRATE)
        Qin_Log(level, "    Refresh rate: %u", unsigned(desc->dwRefreshRate));
    if (desc->dwFlags & DDSD_LPSURFACE)
        Qin_Log(level, "    Surface memory pointer: 0x%x", unsigned(desc->lpSurface));
    if (desc->dwFlags & DDSD_PIXELFORMAT)
        LogDDPIXELFORMAT(level, &desc->ddpfPixelFormat);
    // 0x80 is the table's DDSD_ALPHABITDEPTH, logged only for the newer record.
    if (!old && (desc->dwFlags & 0x80))
        Qin_Log(level, "    Alpha bit depth: %u", unsigned(desc->dwAlphaBitDepth));
    // The overlay keys use the table's 0x8000 and 0x2000 flags, which ddrawTypes.h does not
    // define. A key prints only when its flag is set.
    const struct {
        DWORD flag;
        const DDCOLORKEY* key;
        const char* what;
    } keys[] = {{0x8000, &desc->ddckCKSrcOverlay, "Source color key for overlay"},
                {DDSD_CKSRCBLT, &desc->ddckCKSrcBlt, "Source color key for blit"},
                {0x2000, &desc->ddckCKDestOverlay, "Destination color key for overlay"},
                {DDSD_CKDESTBLT, &desc->ddckCKDestBlt, "Destination color key for blit"}};
    for (const auto& key : keys)
        if (desc->dwFlags & key.flag)
            Qin_Log(level, "    %s - low: %u, high: %u", key.what, unsigned(key.key->dwColorSpaceLowValue),
                    unsigned(key.key->dwColorSpaceHighValue));
    // The texture stage has no flag, so every newer record prints it.
    if (!old)
        Qin_Log(level, "    Texture stage: %u", unsigned(desc->dwTextureStage));
    Qin_Log(level, "%s %p END", kind, static_cast<const void*>(desc));
}

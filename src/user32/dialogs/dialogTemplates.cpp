/*
 * Turns a dialog template's raw bytes into a DialogTemplate. A bounds-checked reader walks, in
 * order, the header, the menu and class names, the title, the optional font block and then each
 * item. After its first short read the reader returns zeros and keeps failing, so a run of reads
 * is checked once afterwards with Failed, which names the part that ran short. The extended form
 * is recognised by its first two words being 1 and 0xFFFF; otherwise those two words are the style
 * itself.
 */
#include "user32/dialogs/dialogTemplates.h"

#include <cstring>

namespace {

// The style bit that says a font block (point size, then the face name) follows the title.
constexpr DWORD kSetFont = 0x40;
// A name whose first word is this marker has its ordinal in the next word.
constexpr WORD kOrdinalMarker = 0xFFFF;

// Reads little-endian values from the template, never past its end; the
// first read that would go past fails and every later one fails too.
class TemplateReader {
public:
    TemplateReader(const void* data, std::size_t size) : mData(static_cast<const BYTE*>(data)), mSize(size) {}

    bool Failed() const { return mFailed; }
    std::size_t Position() const { return mAt; }

    // Builds the value low byte first whatever the machine's byte order; after a failed read the
    // zeroed bytes give 0.
    WORD Word()
    {
        BYTE bytes[2] = {};
        Read(bytes, 2);
        return WORD(bytes[0] | bytes[1] << 8);
    }
    DWORD Dword()
    {
        WORD low = Word();
        // The low word is read into its own variable first because the two operands of | have no
        // fixed evaluation order, and the low word must be consumed first.
        return low | DWORD(Word()) << 16;
    }
    BYTE Byte()
    {
        BYTE value = 0;
        Read(&value, 1);
        return value;
    }
    void Skip(std::size_t bytes)
    {
        // Written as `bytes > mSize - mAt` rather than `mAt + bytes > mSize` so that a huge count
        // cannot wrap; mAt never passes mSize, so the subtraction cannot wrap either.
        if (mFailed || bytes > mSize - mAt)
            mFailed = true;
        else
            mAt += bytes;
    }
    // To the next multiple of four from the template's start.
    void AlignToDword() { Skip((4 - mAt % 4) % 4); }

    // A zero-terminated UTF-16 string; one without its terminator before
    // the end fails.
    std::u16string String()
    {
        std::u16string text;
        for (;;) {
            WORD unit = Word();
            // A failed read also gives 0, so only mFailed tells a real terminator from running out
            // of bytes.
            if (mFailed || unit == 0)
                return text;
            text += char16_t(unit);
        }
    }

    // 0x0000 (none), 0xFFFF and an ordinal, or a string.
    DialogName Name()
    {
        DialogName name;
        std::size_t start = mAt;
        WORD first = Word();
        if (mFailed || first == 0)
            return name;
        if (first == kOrdinalMarker) {
            name.isOrdinal = true;
            name.ordinal = Word();
            return name;
        }
        // The name is not an ordinal, so step back and read its first word again as the string's
        // first character.
        mAt = start;
        name.text = String();
        return name;
    }

private:
    void Read(BYTE* out, std::size_t count)
    {
        // Uses the same overflow-proof comparison as Skip; a failed read leaves `out` untouched,
        // so callers pre-zero it.
        if (mFailed || count > mSize - mAt) {
            mFailed = true;
            return;
        }
        std::memcpy(out, mData + mAt, count);
        mAt += count;
    }

    const BYTE* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
    bool mFailed = false;
};

// Turns the reader's sticky failure into a message in `why` that names the part read last; true
// tells the caller to stop.
bool Failed(TemplateReader& reader, std::string* why, const std::string& what)
{
    if (!reader.Failed())
        return false;
    *why = what + " runs past the end of the template";
    return true;
}

} // namespace

bool DialogTemplate_Parse(const void* data, std::size_t size, DialogTemplate* parsed, std::string* why)
{
    *parsed = DialogTemplate();
    if (!data) {
        *why = "there is no template";
        return false;
    }
    TemplateReader reader(data, size);
    WORD version = reader.Word();
    WORD signature = reader.Word();
    // A standard template starts with its style, so the extended form is recognised only by
    // version 1 and signature 0xFFFF together.
    parsed->extended = version == 1 && signature == 0xFFFF;
    WORD count;
    if (parsed->extended) {
        reader.Dword(); // help id
        parsed->exStyle = reader.Dword();
        parsed->style = reader.Dword();
    } else {
        // In the standard form, the two words already read are the style's low and high halves;
        // for example, style 0x80C808C0 was read as version 0x08C0 and signature 0x80C8.
        parsed->style = DWORD(version) | DWORD(signature) << 16;
        parsed->exStyle = reader.Dword();
    }
    count = reader.Word();
    // Coordinates are signed 16-bit values, so a stored 0xFFF6 becomes -10.
    parsed->x = short(reader.Word());
    parsed->y = short(reader.Word());
    parsed->cx = short(reader.Word());
    parsed->cy = short(reader.Word());
    if (Failed(reader, why, "the header"))
        return false;
    parsed->menu = reader.Name();
    parsed->className = reader.Name();
    parsed->title = reader.String();
    if (Failed(reader, why, "the menu, class or title"))
        return false;
    if (parsed->style & kSetFont) {
        reader.Word(); // point size
        if (parsed->extended) {
            reader.Word(); // weight
            reader.Byte(); // italic
            reader.Byte(); // character set
        }
        reader.String();
        if (Failed(reader, why, "the font"))
            return false;
    }
    // `count` comes from the template and holds only as far as the bytes last: a large count over
    // too few bytes fails on its first short item.
    for (WORD i = 0; i < count; ++i) {
        std::string item = "item " + std::to_string(i);
        // Each item begins on a four-byte boundary measured from the template's start; the fields
        // inside an item are packed.
        reader.AlignToDword();
        DialogItemTemplate entry;
        if (parsed->extended) {
            reader.Dword(); // help id
            entry.exStyle = reader.Dword();
            entry.style = reader.Dword();
        } else {
            entry.style = reader.Dword();
            entry.exStyle = reader.Dword();
        }
        entry.x = short(reader.Word());
        entry.y = short(reader.Word());
        entry.cx = short(reader.Word());
        entry.cy = short(reader.Word());
        // The extended form stores a 32-bit id and the standard form a 16-bit one.
        entry.id = parsed->extended ? reader.Dword() : reader.Word();
        if (Failed(reader, why, item + " of " + std::to_string(count)))
            return false;
        entry.className = reader.Name();
        DialogName title = reader.Name();
        entry.title = title.isOrdinal ? std::u16string() : title.text;
        if (Failed(reader, why, "the class or title of " + item))
            return false;
        // Every byte the count gives is stepped over, an odd count's last
        // one too: templates pad only after it, so skipping an even part
        // alone can land the next item two bytes early.
        WORD creationBytes = reader.Word();
        reader.Skip(creationBytes);
        if (Failed(reader, why, "the creation data of " + item))
            return false;
        parsed->items.push_back(std::move(entry));
    }
    return true;
}

const char* DialogTemplate_BuiltInClassName(WORD ordinal)
{
    static const char* const kNames[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
    // Ordinal 0x80 gives Button and 0x85 gives ComboBox; 0 to 5 index the same table directly.
    if (ordinal >= 0x80 && ordinal <= 0x85)
        return kNames[ordinal - 0x80];
    if (ordinal <= 5)
        return kNames[ordinal];
    return nullptr;
}

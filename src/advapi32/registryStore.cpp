/*
 * Turns the registry tree into a property-list XML document and back. RegistryStore_Read refuses a
 * document with a zero byte, or one nested past a bound found by scanning its raw text, then
 * parses it with TinyXML on a thread of its own where one can be had. Reader walks the
 * dictionaries: each Qin_KEY_ entry becomes a child node and each Qin_VALUE_ record a value, and
 * anything skipped becomes a line in `problems`. RegistryStore_Write builds the text with an
 * explicit stack and reuses each value's cached record while its indentation is unchanged.
 * RegistryNode keeps subkeys in a map by lowered name, and values in a table plus an order list
 * that must hold the same names.
 */
#include "advapi32/registryStore.h"

#include "common/base64.h"
#include "common/runtimeAllocation.h"
#include "common/xmlParser.h"
#include "host/thread.h"
#include "kernel32/strings/strings.h"
#include "kernel32/strings/unicodeTables.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// An entry's key text is one of these prefixes followed by the lowered name. The name in its own
// case travels in the Qin_Name entry inside.
constexpr char kKeyPrefix[] = "Qin_KEY_";
constexpr char kValuePrefix[] = "Qin_VALUE_";
constexpr char kNameEntry[] = "Qin_Name";
constexpr char kTypeEntry[] = "Qin_Type";
constexpr char kDataEntry[] = "Qin_Data";
// These lengths leave out the terminating zero, which sizeof counts.
constexpr size_t kKeyPrefixLength = sizeof kKeyPrefix - 1;
constexpr size_t kValuePrefixLength = sizeof kValuePrefix - 1;

// The parser recurses once per element level. Documents nested deeper than
// any store can be (keys kRegistryMaxDepth deep, with the property list's
// own levels) are refused before parsing, and parsing runs on a thread of
// its own whose stack holds that depth whatever thread asked.
constexpr int kMaxElementDepth = 2 * kRegistryMaxDepth + 64;
// 8u << 20 is 8,388,608 bytes.
constexpr size_t kParseStackSize = 8u << 20;

bool StartsWith(const std::string& text, const char* prefix, size_t length)
{
    // compare looks at no more than `length` characters of `text`, so a text shorter than the
    // prefix never matches.
    return text.compare(0, length, prefix) == 0;
}

// How deep the document's elements nest, counted over its raw text: enough
// to bound the parser's recursion, without parsing.
int ElementDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    auto skipPast = [&](const char* end) {
        size_t found = text.find(end, at);
        // A missing terminator moves the scan to the end of the text, which ends it.
        at = found == std::string::npos ? text.size() : found + std::strlen(end);
    };
    // Only start tags that are not self-closing raise the count, and only end tags lower it;
    // comments, CDATA, processing instructions and declarations are skipped whole. For
    // "<a><b/></a>" the count goes to 1, stays at 1 for <b/>, drops back to 0, and 1 is answered.
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (text.compare(at, 2, "<?") == 0) {
            skipPast("?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            skipPast(">");
        } else if (text.compare(at, 2, "</") == 0) {
            // Stray end tags may take `depth` below zero; only the highest value it reaches is
            // answered.
            --depth;
            skipPast(">");
        } else {
            // Quotes are tracked so that a '>' inside an attribute value does not end the tag.
            char quote = 0;
            size_t end = at + 1;
            for (; end < text.size(); ++end) {
                char c = text[end];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // A tag cut off by the end of the text still counts as a level.
            if (end >= text.size() || text[end - 1] != '/')
                deepest = std::max(deepest, ++depth);
            at = end + 1;
        }
    }
    return deepest;
}

// The text of a leaf element (the pieces of text and CDATA joined); false
// when it holds elements.
bool LeafText(const TiXmlElement* element, std::string* text)
{
    // Text and CDATA pieces are joined; comments and other children that are not elements are
    // passed over.
    text->clear();
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToElement())
            return false;
        if (const TiXmlText* piece = child->ToText())
            *text += piece->ValueStr();
    }
    return true;
}

bool IsElement(const TiXmlElement* element, const char* name)
{
    // A null element never matches, so callers can pass a missing sibling straight in.
    return element && element->ValueStr() == name;
}

// Reads one dictionary level into a node and recurses for each key. Each skipped entry adds a line
// to the problem list instead of failing the whole read.
class Reader {
public:
    explicit Reader(std::vector<std::string>* problems) : mProblems(problems) {}

    void ReadNode(const TiXmlElement* dict, RegistryNode* node, const std::string& path);

private:
    bool ReadName(const TiXmlElement* element, const std::string& entry, size_t prefixLength,
                  std::u16string* name);
    bool ReadValue(const TiXmlElement* dict, const std::string& entry, RegistryValue* value, std::string* why);
    void Problem(const char* format, const std::string& path, const char* detail = "")
    {
        char line[512];
        // snprintf cuts a line at 511 characters. `format` takes the path first and the detail
        // second.
        std::snprintf(line, sizeof line, format, path.c_str(), detail);
        mProblems->push_back(line);
    }

    std::vector<std::string>* mProblems;
};

// A name entry's string, checked as the create and set functions check a
// name. The parser drops text that is white space only, so such a name
// reads as empty; its entry's own name then holds it, as lower-casing
// leaves white space alone.
bool Reader::ReadName(const TiXmlElement* element, const std::string& entry, size_t prefixLength,
                      std::u16string* name)
{
    std::string text;
    if (!IsElement(element, "string") || !LeafText(element, &text))
        return false;
    // For example, an entry "Qin_VALUE_ " whose string reads empty yields the name " ". Text that
    // is not valid UTF-8, or a name that Registry_IsStorableName refuses, fails.
    if (text.empty() && entry.size() > prefixLength &&
        entry.find_first_not_of(" \t\n\r", prefixLength) == std::string::npos)
        text = entry.substr(prefixLength);
    bool invalid = false;
    *name = CodePage_ToWide(CP_UTF8, text, &invalid);
    return !invalid && Registry_IsStorableName(*name);
}

bool Reader::ReadValue(const TiXmlElement* dict, const std::string& valueEntry, RegistryValue* value,
                       std::string* why)
{
    // A record must hold exactly three pairs, Qin_Type, Qin_Name and Qin_Data once each, in any
    // order. A repeated entry falls through to the last branch and fails.
    bool haveType = false, haveName = false, haveData = false;
    int entries = 0;
    for (const TiXmlElement* key = dict->FirstChildElement(); key; key = key->NextSiblingElement()) {
        const TiXmlElement* item = key->NextSiblingElement();
        std::string entry, text;
        if (!IsElement(key, "key") || !item || !LeafText(key, &entry) || !LeafText(item, &text)) {
            *why = "an entry without a key or a value";
            return false;
        }
        // Steps past the value, so the loop's next sibling is the following key.
        key = item;
        ++entries;
        if (entry == kTypeEntry && IsElement(item, "integer") && !haveType) {
            char* end = nullptr;
            long long number = std::strtoll(text.c_str(), &end, 10);
            // On empty text strtoll leaves `end` at the start, hence the separate empty test. An
            // overflowing number clamps to LLONG_MAX or LLONG_MIN and so fails the range check.
            // Negative numbers are kept and wrap in the cast: "-1" becomes 0xFFFFFFFF, which the
            // writer prints back as 4294967295.
            if (text.empty() || *end || number < INT32_MIN || number > UINT32_MAX) {
                *why = "Qin_Type is no integer within 32 bits";
                return false;
            }
            value->type = static_cast<DWORD>(number);
            haveType = true;
        } else if (entry == kNameEntry && !haveName) {
            // ReadName itself checks that the item is a <string>.
            if (!ReadName(item, valueEntry, kValuePrefixLength, &value->name)) {
                *why = "Qin_Name is no string a name may be";
                return false;
            }
            haveName = true;
        } else if (entry == kDataEntry && IsElement(item, "data") && !haveData) {
            if (!Base64_Decode(text, &value->data)) {
                *why = "Qin_Data is no Base64";
                return false;
            }
            haveData = true;
        } else {
            *why = "an entry other than Qin_Type (integer), Qin_Name (string) and Qin_Data (data)";
            return false;
        }
    }
    if (entries != 3 || !haveType || !haveName || !haveData) {
        *why = "not exactly Qin_Type, Qin_Name and Qin_Data";
        return false;
    }
    return true;
}

void Reader::ReadNode(const TiXmlElement* dict, RegistryNode* node, const std::string& path)
{
    // Entries come as pairs of a <key> and a value element. A stray element is reported and the
    // walk moves on by one element, so the element after it is tried as a key.
    for (const TiXmlElement* key = dict->FirstChildElement(); key; key = key->NextSiblingElement()) {
        const TiXmlElement* item = key->NextSiblingElement();
        std::string entry;
        if (!IsElement(key, "key") || !LeafText(key, &entry)) {
            Problem("in %s: <%s> where a <key> belongs", path, key->Value());
            continue;
        }
        if (!item) {
            Problem("in %s: the entry '%s' has no value", path, entry.c_str());
            // A key that is the last element has nothing after it, so the walk ends there.
            break;
        }
        key = item;
        if (entry == kNameEntry) {
            // The node's own name, read with its entry by the caller.
            if (node->depth < 0)
                Problem("in %s: a name in the root dictionary", path);
        } else if (StartsWith(entry, kKeyPrefix, kKeyPrefixLength)) {
            // The child's depth counts on from its parent's. A subtree deeper than
            // kRegistryMaxDepth is dropped whole with one problem line, which bounds how deep
            // ReadNode recurses.
            auto child = std::make_shared<RegistryNode>();
            child->depth = node->depth + 1;
            std::string childPath = path + "\\" + entry.substr(kKeyPrefixLength);
            if (!IsElement(item, "dict")) {
                Problem("%s: a key that is no dictionary", childPath);
                continue;
            }
            if (child->depth > kRegistryMaxDepth) {
                Problem("%s: keys nested deeper than %s levels", childPath, "512");
                continue;
            }
            const TiXmlElement* nameElement = nullptr;
            // Looks for the child's Qin_Name by stepping through its pairs two elements at a time.
            // A Qin_Name key that is the last element leaves `nameElement` null.
            for (const TiXmlElement* k = item->FirstChildElement(); k; k = k->NextSiblingElement()) {
                const TiXmlElement* v = k->NextSiblingElement();
                std::string text;
                if (IsElement(k, "key") && LeafText(k, &text) && text == kNameEntry) {
                    nameElement = v;
                    break;
                }
                k = v;
                if (!k)
                    break;
            }
            // The name comes from Qin_Name, not from the entry text. A backslash is refused
            // because it separates path components.
            if (!nameElement || !ReadName(nameElement, entry, kKeyPrefixLength, &child->name) ||
                child->name.find(u'\\') != std::u16string::npos) {
                Problem("%s: a key without a Qin_Name string a key name may be", childPath);
                continue;
            }
            std::u16string lowered = Registry_Lowered(child->name);
            // Keys compare by lowered name, so "Foo" read after "foo" is a duplicate; the first
            // one read stays.
            if (node->subkeys.count(lowered)) {
                Problem("%s: a second key of the same name", childPath);
                continue;
            }
            // The child is read fully before it joins its parent. If reading throws, the half-read
            // child goes away with `child`.
            ReadNode(item, child.get(), childPath);
            node->subkeys.emplace(std::move(lowered), std::move(child));
        } else if (StartsWith(entry, kValuePrefix, kValuePrefixLength) && node->depth >= 0) {
            std::string valuePath = path + ":" + entry.substr(kValuePrefixLength);
            RegistryValue value;
            std::string why;
            if (!IsElement(item, "dict") || !ReadValue(item, entry, &value, &why)) {
                Problem("%s: a value record with %s", valuePath, why.empty() ? "no dictionary" : why.c_str());
                continue;
            }
            std::u16string lowered = Registry_Lowered(value.name);
            if (node->FindValue(lowered)) {
                Problem("%s: a second value of the same name", valuePath);
                continue;
            }
            // SetValue appends new names to the order, so values keep the order they had in the
            // file.
            node->SetValue(std::move(lowered), std::move(value));
        } else {
            Problem("in %s: an entry '%s' that is neither a key nor a value", path, entry.c_str());
        }
    }
}

struct ParseJob {
    const std::string* document;
    RegistryNode* root;
    std::vector<std::string>* problems;
    // `whole` says the document's shape was accepted, not that every entry was. `outOfMemory` is
    // set on the parse thread and read after that thread ends.
    bool whole = false;
    bool outOfMemory = false;
};

void Parse(ParseJob* job)
{
    Xml_KeepWhiteSpace();
    TiXmlDocument xml;
    // The text is parsed as UTF-8.
    xml.Parse(job->document->c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml.Error()) {
        char line[256];
        std::snprintf(line, sizeof line, "%s (line %d, column %d)", xml.ErrorDesc(), xml.ErrorRow(),
                      xml.ErrorCol());
        job->problems->push_back(line);
        return;
    }
    const TiXmlElement* plist = xml.RootElement();
    if (!IsElement(plist, "plist")) {
        job->problems->push_back("the document is no property list");
        return;
    }
    const TiXmlElement* top = plist->FirstChildElement();
    // Exactly one element, a <dict>, may sit inside the <plist>.
    if (!IsElement(top, "dict") || top->NextSiblingElement()) {
        job->problems->push_back("the property list's root is no dictionary");
        return;
    }
    // This is set before any entry is read, so a document whose every entry is skipped still
    // counts as whole: it gives an empty tree plus its problem lines.
    job->whole = true;
    Reader(job->problems).ReadNode(top, job->root, "(root)");
}

// The parse's own thread has nobody to throw to: running out of memory is
// told to the thread that asked, which throws it on.
void RunParseJob(void* raw)
{
    auto* job = static_cast<ParseJob*>(raw);
    // RuntimeAllocation_Try answers false when the parse ran out of memory.
    job->outOfMemory = !RuntimeAllocation_Try([job] { Parse(job); });
}

// --- Writing -------------------------------------------------------------

// UTF-8 of a name the store can carry (surrogates come in pairs).
void AppendUtf8(std::string* out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // A high surrogate joins the unit after it. U+1F600, stored as D83D DE00, gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600 and the four bytes F0 9F 98 80. U+00E9 takes the two-byte
        // branch and gives C3 A9.
        char32_t point = text[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size())
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (point < 0x80) {
            out->push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            out->push_back(static_cast<char>(0xC0 | point >> 6));
            out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | point >> 12));
            out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | point >> 18));
            out->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
}

void AppendEscaped(std::string* out, std::u16string_view text)
{
    // The parser keeps no text that is white space only: such a name goes
    // in a CDATA section, which it keeps.
    if (!text.empty() && text.find_first_not_of(u" \t\n\r") == std::u16string_view::npos) {
        *out += "<![CDATA[";
        // Text made only of white space cannot hold "]]>", so the section cannot close early.
        AppendUtf8(out, text);
        *out += "]]>";
        return;
    }
    // Runs of text between the characters that need escaping are copied in one piece: "a&b" is
    // written as "a", "&amp;" and "b". Tab and line feed pass through raw.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
        case u'&': escape = "&amp;"; break;
        case u'<': escape = "&lt;"; break;
        case u'>': escape = "&gt;"; break;
        // A raw carriage return would be read back as a line feed.
        case u'\r': escape = "&#13;"; break;
        default: continue;
        }
        AppendUtf8(out, text.substr(start, i - start));
        *out += escape;
        start = i + 1;
    }
    AppendUtf8(out, text.substr(start));
}

void Indent(std::string* out, int level)
{
    out->append(static_cast<size_t>(level), '\t');
}

// Callers pass the lowered name, so a value named "Foo" is written as <key>Qin_VALUE_foo</key>.
void AppendEntryKey(std::string* out, int level, const char* prefix, std::u16string_view name)
{
    Indent(out, level);
    *out += "<key>";
    *out += prefix;
    AppendEscaped(out, name);
    *out += "</key>\n";
}

void AppendString(std::string* out, int level, std::u16string_view text)
{
    Indent(out, level);
    *out += "<string>";
    AppendEscaped(out, text);
    *out += "</string>\n";
}

// Written in the order Type, Name, Data, though the reader takes the three in any order. `lowered`
// names the entry, while `value.name` keeps the original case.
void AppendValueRecord(std::string* out, std::u16string_view lowered, const RegistryValue& value, int level)
{
    AppendEntryKey(out, level, kValuePrefix, lowered);
    Indent(out, level);
    *out += "<dict>\n";
    Indent(out, level + 1);
    *out += "<key>Qin_Type</key>\n";
    Indent(out, level + 1);
    char type[32];
    // The type is printed unsigned, so every DWORD falls within the range the reader accepts.
    std::snprintf(type, sizeof type, "<integer>%u</integer>\n", static_cast<unsigned>(value.type));
    *out += type;
    Indent(out, level + 1);
    *out += "<key>Qin_Name</key>\n";
    AppendString(out, level + 1, value.name);
    Indent(out, level + 1);
    *out += "<key>Qin_Data</key>\n";
    Indent(out, level + 1);
    *out += "<data>";
    Base64_Encode(value.data.data(), value.data.size(), out);
    *out += "</data>\n";
    Indent(out, level);
    *out += "</dict>\n";
}

void OpenNode(std::string* out, const RegistryNode& node, int level)
{
    Indent(out, level);
    *out += "<dict>\n";
    // The root, whose depth is negative, gets no Qin_Name, since the reader complains of one
    // there.
    if (node.depth >= 0) {
        Indent(out, level + 1);
        *out += "<key>Qin_Name</key>\n";
        AppendString(out, level + 1, node.name);
    }
}

void CloseNode(std::string* out, const RegistryNode& node, int level)
{
    // Values follow the subkeys, in the node's value order. A record already built for this
    // indentation is reused from storeText; otherwise it is rebuilt and its level remembered.
    // These fields change through a const reference, so they are mutable members.
    for (size_t i = 0; i < node.ValueCount(); ++i) {
        const RegistryValue& value = node.ValueAt(i);
        if (value.storeLevel != level + 1) {
            value.storeText.clear();
            AppendValueRecord(&value.storeText, node.LoweredValueNameAt(i), value, level + 1);
            value.storeLevel = level + 1;
        }
        *out += value.storeText;
    }
    Indent(out, level);
    *out += "</dict>\n";
}

// Keys nest as deep as the store allows: the walk keeps its own stack
// rather than the calling game thread's.
void WriteTree(std::string* out, const RegistryNode& root)
{
    // Each open entry holds a node and the next of its subkeys to write. A node closes, writing
    // its values, once its subkeys run out. Subkeys are written in the map's order of lowered
    // names.
    struct Open {
        const RegistryNode* node;
        std::map<std::u16string, std::shared_ptr<RegistryNode>, std::less<>>::const_iterator next;
    };
    std::vector<Open> open;
    OpenNode(out, root, 0);
    open.push_back({&root, root.subkeys.begin()});
    while (!open.empty()) {
        Open& top = open.back();
        // The stack's height gives the indentation: the root's dict sits at 0, its subkeys' entry
        // keys and dicts at 1, and their names and values at 2.
        int level = static_cast<int>(open.size()) - 1;
        if (top.next == top.node->subkeys.end()) {
            CloseNode(out, *top.node, level);
            open.pop_back();
            continue;
        }
        const auto& [lowered, child] = *top.next++;
        AppendEntryKey(out, level + 1, kKeyPrefix, lowered);
        OpenNode(out, *child, level + 1);
        // push_back may move the vector, so `top` is not used after it; each turn of the loop
        // takes a fresh back().
        open.push_back({child.get(), child->subkeys.begin()});
    }
}

} // namespace

// --- Nodes ---------------------------------------------------------------

const RegistryValue* RegistryNode::FindValue(std::u16string_view lowered) const
{
    // Lookups take a name already lowered; callers lower it with Registry_Lower or
    // Registry_Lowered.
    auto found = mValues.find(lowered);
    return found == mValues.end() ? nullptr : &found->second;
}

RegistryValue* RegistryNode::FindValue(std::u16string_view lowered)
{
    auto found = mValues.find(lowered);
    return found == mValues.end() ? nullptr : &found->second;
}

void RegistryNode::SetValue(std::u16string lowered, RegistryValue value)
{
    // mValueOrder must list each name in mValues exactly once. A replaced value keeps its place, a
    // new name goes at the end, and a failed emplace takes its order entry back.
    auto found = mValues.find(lowered);
    if (found != mValues.end()) {
        found->second = std::move(value);
        return;
    }
    mValueOrder.push_back(lowered);
    try {
        mValues.emplace(std::move(lowered), std::move(value));
    } catch (...) {
        mValueOrder.pop_back();
        throw;
    }
}

// The table's node and the order string are lifted out rather than freed, along with the name's
// position, so that PutBackValue can restore the value exactly where it was.
bool RegistryNode::TakeValue(std::u16string_view lowered, TakenValue* taken)
{
    auto found = mValues.find(lowered);
    if (found == mValues.end())
        return false;
    // Because the order and the table hold the same names, this find always succeeds.
    auto order = std::find(mValueOrder.begin(), mValueOrder.end(), lowered);
    taken->position = static_cast<size_t>(order - mValueOrder.begin());
    taken->orderName = std::move(*order);
    mValueOrder.erase(order);
    taken->entry = mValues.extract(found);
    return true;
}

// `taken.position` must still lie within the order, so no other value of this node may be removed
// between the take and the put-back.
void RegistryNode::PutBackValue(TakenValue taken)
{
    // The order keeps its capacity after an erase, so the name goes back
    // without a new buffer; the table's buckets stay as they were, and its
    // own node goes back with the value.
    mValueOrder.insert(mValueOrder.begin() + static_cast<std::ptrdiff_t>(taken.position),
                       std::move(taken.orderName));
    mValues.insert(std::move(taken.entry));
}

bool RegistryNode::RemoveValue(std::u16string_view lowered)
{
    auto found = mValues.find(lowered);
    if (found == mValues.end())
        return false;
    // The order list is searched linearly to keep it in step with the table.
    mValues.erase(found);
    for (auto it = mValueOrder.begin(); it != mValueOrder.end(); ++it) {
        if (*it == lowered) {
            mValueOrder.erase(it);
            break;
        }
    }
    return true;
}

RegistryNode* RegistryNode::FindSubkey(std::u16string_view lowered) const
{
    auto found = subkeys.find(lowered);
    return found == subkeys.end() ? nullptr : found->second.get();
}

// Walks `index` steps from the first subkey in lowered-name order, so enumerating n subkeys one
// index at a time costs about n²/2 steps. Past the end the answer is null.
RegistryNode* RegistryNode::SubkeyAt(size_t index) const
{
    if (index >= subkeys.size())
        return nullptr;
    auto it = subkeys.begin();
    std::advance(it, index);
    return it->second.get();
}

// --- Names -----------------------------------------------------------------

void Registry_Lower(std::u16string_view name, std::u16string* lowered)
{
    // Lowered one UTF-16 unit at a time, so the result has the name's length and the two halves of
    // a surrogate pair are looked up separately.
    lowered->resize(name.size());
    for (size_t i = 0; i < name.size(); ++i)
        (*lowered)[i] = UnicodeTables_ToLower(name[i]);
}

std::u16string Registry_Lowered(std::u16string_view name)
{
    std::u16string lowered;
    Registry_Lower(name, &lowered);
    return lowered;
}

bool Registry_IsStorableName(std::u16string_view name)
{
    // Refuses what XML 1.0 text cannot carry: control units other than tab, line feed and carriage
    // return, U+FFFE and U+FFFF, and any surrogate not in a high-then-low pair. So u"a\x01" fails,
    // while D83D DE00 passes.
    for (size_t i = 0; i < name.size(); ++i) {
        WCHAR unit = name[i];
        if (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r')
            return false;
        if (unit == 0xFFFE || unit == 0xFFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// --- The store document ----------------------------------------------------------

bool RegistryStore_Read(const std::string& document, RegistryNode* root, std::vector<std::string>* problems)
{
    // The parser reads the text through c_str, so a zero byte would end the document early.
    if (document.find('\0') != std::string::npos) {
        problems->push_back("the file holds a zero byte");
        return false;
    }
    if (ElementDepth(document) > kMaxElementDepth) {
        problems->push_back("elements nested deeper than any registry");
        return false;
    }
    // RunOnStack answers false when no such thread could be run.
    ParseJob job{&document, root, problems};
    // Without a thread of its own the parse runs here; the nesting bound
    // above still holds.
    if (!host::Thread::RunOnStack(kParseStackSize, RunParseJob, &job))
        RunParseJob(&job);
    // Thrown here, on the asking thread; `root` may then hold the keys read so far.
    if (job.outOfMemory)
        throw std::bad_alloc();
    // A refused document leaves the root with no subkeys.
    if (!job.whole)
        root->subkeys.clear();
    return job.whole;
}

std::string RegistryStore_Write(const RegistryNode& root)
{
    std::string out;
    // 64 KiB is only a starting capacity; the text grows beyond it as needed.
    out.reserve(64 * 1024);
    // The usual property-list preamble. The reader looks only at the <plist> element and what it
    // holds.
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n";
    WriteTree(&out, root);
    out += "</plist>\n";
    return out;
}

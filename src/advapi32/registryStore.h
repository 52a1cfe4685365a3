// The registry in memory, one tree of keys and values, and the property
// list that keeps it between runs:
//
//   root <dict>: "Qin_KEY_<lower-cased root name>" -> key node, per root
//   key node <dict>: "Qin_Name" -> <string> the name in the case of its
//       first creation; "Qin_KEY_<lower-cased name>" -> key node per
//       subkey; "Qin_VALUE_<lower-cased name>" -> value record per value
//   value record <dict> of exactly: "Qin_Type" -> <integer>, "Qin_Name" ->
//       <string> the name in the case of its last write, "Qin_Data" ->
//       <data> the bytes (strings as UTF-16LE with what terminator the
//       writer counted)
//
// Stores written by earlier runs keep loading, so these names stay as they
// are. Names are lower-cased with the runtime's own Unicode tables, never
// the host's locale, so that a store means the same on every machine.
#pragma once

#include "common/wintypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A subkey path holds at most this many units; it is also the depth of
// keys below a predefined root that a path of single letters reaches,
// which the store accepts and the create functions allow.
constexpr size_t kRegistryMaxPathLength = 1023;
constexpr int kRegistryMaxDepth = 512;
constexpr size_t kRegistryMaxValueNameLength = 16383;

struct RegistryNameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>{}(name); }
};

struct RegistryValue {
    DWORD type = 0;
    std::u16string name;
    std::vector<uint8_t> data;
    // The value's record as the store last wrote it, at the indentation of
    // `storeLevel`: the store is written whole after every change, and only
    // what changed is formatted again (a changed value is a new one).
    mutable std::string storeText;
    mutable int storeLevel = -1;
};

struct RegistryNode {
    std::u16string name;
    // Levels below the predefined roots: the roots are 0, the root
    // dictionary that holds them -1.
    int depth = -1;
    // Set when the game deletes the key; handles still open on it answer
    // ERROR_KEY_DELETED.
    bool deleted = false;
    // By lower-cased name; enumerated in this order.
    std::map<std::u16string, std::shared_ptr<RegistryNode>, std::less<>> subkeys;
    // The game's open handle on the key, shared by every open of it.
    HANDLE openHandle = nullptr;

    const RegistryValue* FindValue(std::u16string_view lowered) const;
    RegistryValue* FindValue(std::u16string_view lowered);
    // Replaces a value of the same name in its place, or adds it last. When
    // memory runs out the node stays as it was.
    void SetValue(std::u16string lowered, RegistryValue value);
    bool RemoveValue(std::u16string_view lowered);

    // A value taken out of the node, to be put back where it stood if the
    // change it is part of cannot be completed.
    struct TakenValue {
        std::unordered_map<std::u16string, RegistryValue, RegistryNameHash, std::equal_to<>>::node_type entry;
        std::u16string orderName;
        size_t position = 0;
    };
    bool TakeValue(std::u16string_view lowered, TakenValue* taken);
    // Allocates nothing: it undoes a change that ran out of memory.
    void PutBackValue(TakenValue taken);
    size_t ValueCount() const { return mValueOrder.size(); }
    // The index-th value in enumeration order (the order of first writes).
    const RegistryValue& ValueAt(size_t index) const { return mValues.find(mValueOrder[index])->second; }
    const std::u16string& LoweredValueNameAt(size_t index) const { return mValueOrder[index]; }
    RegistryNode* FindSubkey(std::u16string_view lowered) const;
    // Null past the end.
    RegistryNode* SubkeyAt(size_t index) const;

private:
    std::unordered_map<std::u16string, RegistryValue, RegistryNameHash, std::equal_to<>> mValues;
    std::vector<std::u16string> mValueOrder;
};

// The lookup form of a name: every unit lower-cased by the runtime's tables.
void Registry_Lower(std::u16string_view name, std::u16string* lowered);
std::u16string Registry_Lowered(std::u16string_view name);

// False for a name the store's XML cannot carry: control characters other
// than tab, line feed and carriage return, U+FFFE, U+FFFF, and surrogates
// that are not pairs. Such a name would make the whole store unreadable.
bool Registry_IsStorableName(std::u16string_view name);

// Reads a store document into `root`, an empty root dictionary. False when
// the document as a whole is no registry: nothing is kept, and `problems`
// says why. Otherwise every well-formed key and value is kept and each one
// dropped as malformed is listed in `problems`. Throws std::bad_alloc when
// memory runs out, the document being no less sound for it; `root` is then
// to be dropped.
bool RegistryStore_Read(const std::string& document, RegistryNode* root, std::vector<std::string>* problems);

// The whole tree as a store document. Throws std::bad_alloc or
// std::length_error when there is no memory for it.
std::string RegistryStore_Write(const RegistryNode& root);

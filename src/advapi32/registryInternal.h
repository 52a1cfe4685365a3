// What the registry functions share with the defaults that seed the tree.
// Everything here runs with the registry's lock held.
#pragma once

#include "advapi32/registry.h"
#include "advapi32/registryStore.h"

#include <memory>
#include <string>
#include <string_view>

// The root dictionary, null until the first registry call loads the store.
extern std::shared_ptr<RegistryNode> gRegistry;

// Loads the store once per process, seeds the defaults and writes it back;
// a damaged store is moved aside only once the tree read from it is whole.
// Throws std::bad_alloc when memory runs out before: the tree then stays
// unloaded and the store as it is, for a later call to load. When only the
// write is refused, the tree is kept and a later call writes it.
void Qin_MakeSureRegistryLoaded();
// Writes the whole tree to the store. ERROR_NOT_ENOUGH_MEMORY when there is
// no memory for the document or the write: the store keeps its last
// version, and the caller undoes its change so that the tree matches it. A
// failure of the disk is logged and answered ERROR_SUCCESS, the tree kept
// in memory.
LSTATUS Qin_SynchronizeRegistry();

// Where a creating walk made its first key: removing that entry takes back
// every key the walk made.
struct RegistryNewKeys {
    std::shared_ptr<RegistryNode> parent;
    std::u16string lowered;
};
// Allocates nothing; nothing happens when the walk made no key.
void Registry_TakeBack(const RegistryNewKeys& made);

// Walks a backslash-separated path from `start`: trailing backslashes are
// ignored, every other component (an empty one included) is a key name.
// Missing keys are created in the case given when `create` is set, else
// the walk answers null. When memory runs out the walk throws and no key it
// made stays; `made`, when given, tells the keys of a walk that ended.
std::shared_ptr<RegistryNode> Qin_GetKeyChild(const std::shared_ptr<RegistryNode>& start, std::u16string_view path,
                                              bool create, RegistryNewKeys* made = nullptr);
std::shared_ptr<RegistryNode> Qin_MakeRegistryPath_(const std::shared_ptr<RegistryNode>& start,
                                                    std::u16string_view path);
// A value record. With `narrow`, data of the string types is ANSI text,
// stored as UTF-16 one unit per byte.
RegistryValue Registry_MakeValue(std::u16string_view name, DWORD type, const BYTE* data, DWORD size, bool narrow);
// Stores a value, replacing one of the same name.
void Qin_SetRegistryValue_(RegistryNode* node, std::u16string_view name, DWORD type, const BYTE* data, DWORD size,
                           bool narrow);

// Writes the keys and values every run finds into the tree at `root`, over
// whatever the game stored under the same names. Throws std::bad_alloc when
// memory runs out, some of them written.
void Qin_SetDefaultRegistryKeys(const std::shared_ptr<RegistryNode>& root);

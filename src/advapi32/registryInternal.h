// What the registry functions share with the defaults that seed the tree.
// Everything here runs with the registry's lock held.
#pragma once

#include "advapi32/registryStore.h"

#include <memory>
#include <string_view>

// The root dictionary, null until the first registry call loads the store.
extern std::shared_ptr<RegistryNode> gRegistry;

// Loads the store once per process, seeds the defaults and writes it back.
void Qin_MakeSureRegistryLoaded();
// Writes the whole tree to the store.
void Qin_SynchronizeRegistry();

// Walks a backslash-separated path from `start`: trailing backslashes are
// ignored, every other component (an empty one included) is a key name.
// Missing keys are created in the case given when `create` is set, else
// the walk answers null.
std::shared_ptr<RegistryNode> Qin_GetKeyChild(const std::shared_ptr<RegistryNode>& start, std::u16string_view path,
                                              bool create);
std::shared_ptr<RegistryNode> Qin_MakeRegistryPath_(const std::shared_ptr<RegistryNode>& start,
                                                    std::u16string_view path);
// Stores a value, replacing one of the same name. With `narrow`, data of
// the string types is ANSI text, stored as UTF-16 one unit per byte.
void Qin_SetRegistryValue_(RegistryNode* node, std::u16string_view name, DWORD type, const BYTE* data, DWORD size,
                           bool narrow);

// Writes the keys and values every run finds, over whatever the game
// stored under the same names, and writes the store.
void Qin_SetDefaultRegistryKeys(const std::shared_ptr<RegistryNode>& root);

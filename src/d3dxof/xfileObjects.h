// Data objects: what a .x file's source loads into. Each object has its
// template's name, its own name and id, its member bytes laid out by the
// template, and its children: objects nested in it and objects it refers
// to, each child held by one reference.
//
// Who counts the references is left to whoever makes the objects (the COM
// layer's data objects, plain objects in tests); release goes through
// XFileObject_Release, which takes the tree apart without recursion, as a
// file may chain references to any depth.
#pragma once

#include "d3dxof/xfileFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class XFileReader;
class XFileTemplateRegistry;
struct XFileTemplate;

class XFileObject {
public:
    virtual void Retain() = 0;
    // Drops one reference and gives the count left; never destroys.
    virtual std::uint32_t Unretain() = 0;

    const std::string& Name() const { return mName; }
    const std::string& TemplateName() const { return mTemplateName; }
    bool HasId() const { return mHasId; }
    const XFileGuid& Id() const { return mId; }
    // The template the object was read with.
    const XFileTemplate& Template() const { return *mTemplate; }
    // The member bytes (null when the object has none).
    const void* Data() const { return mBlock; }
    std::uint32_t Size() const { return mSize; }
    std::size_t ChildCount() const { return mChildren.size(); }
    XFileObject* Child(std::size_t index) const { return index < mChildren.size() ? mChildren[index] : nullptr; }
    // The bytes of the member of that name (all of them for a null name);
    // false when the template has no such member or it takes no bytes.
    bool MemberData(const char* memberName, const void** data, std::uint32_t* size) const;

protected:
    XFileObject() = default;
    virtual ~XFileObject();
    // Destroys the object; its children have been taken away.
    virtual void Destroy() = 0;

private:
    friend class XFileLoader;
    friend void XFileObject_DestroyUnreferenced(XFileObject* object);

    std::string mName;
    std::string mTemplateName;
    bool mHasId = false;
    XFileGuid mId;
    std::shared_ptr<const XFileTemplate> mTemplate;
    unsigned char* mBlock = nullptr; // member bytes, then the strings they point to
    std::uint32_t mSize = 0;
    std::vector<std::uint32_t> mMemberOffsets; // per member, and the end
    std::vector<XFileObject*> mChildren;
};

void XFileObject_Release(XFileObject* object);
// For an object whose count has reached 0 by other means.
void XFileObject_DestroyUnreferenced(XFileObject* object);

class XFileObjectFactory {
public:
    // A new object with one reference, or null without memory.
    virtual XFileObject* NewObject() = 0;

protected:
    ~XFileObjectFactory() = default;
};

// The top-level data objects of one source.
class XFileDocument {
public:
    XFileDocument() = default;
    XFileDocument(const XFileDocument&) = delete;
    XFileDocument& operator=(const XFileDocument&) = delete;
    ~XFileDocument() { Clear(); }

    std::size_t Count() const { return mObjects.size(); }
    XFileObject* At(std::size_t index) const { return index < mObjects.size() ? mObjects[index] : nullptr; }
    // The first object, top-level objects and then their children depth
    // first, of that name (with case) or id; null when none.
    XFileObject* FindByName(std::string_view name) const;
    XFileObject* FindById(const XFileGuid& id) const;
    // Takes over the caller's reference.
    void Append(XFileObject* object);
    void Clear();

private:
    struct GuidHash {
        std::size_t operator()(const XFileGuid& id) const;
    };

    std::vector<XFileObject*> mObjects;
    // The first object of each name and id in search order, kept as
    // objects are appended: a file may refer to earlier objects many times.
    std::unordered_set<const XFileObject*> mIndexed;
    std::unordered_map<std::string, XFileObject*> mByName;
    std::unordered_map<XFileGuid, XFileObject*, GuidHash> mById;
};

// Reads the data objects and templates after the header into the document
// and the registry. A data object that cannot be read is dropped with a log
// line and loading goes on after it; a malformed template ends the load
// with D3DXFERR_BADVALUE, a damaged binary file with D3DXFERR_BADFILE.
// `fromDisk`: a character that starts no token ends a disk file's load as
// its end would.
XFileResult XFile_Load(XFileReader& reader, XFileTemplateRegistry& registry, XFileObjectFactory& factory,
                       XFileDocument& document, bool fromDisk);
// Registers the templates from the reader's position to the end, skipping
// data objects.
XFileResult XFile_RegisterEnumTemplates(XFileReader& reader, XFileTemplateRegistry& registry);

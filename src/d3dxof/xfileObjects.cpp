/*
 * Reads a .x source's templates and data objects and keeps the objects in reference-counted trees.
 * XFileLoader takes tokens from an XFileReader: templates go to the registry, and each data object
 * has its members read into the loader's reusable buffers as its template's plan lays them out.
 * Those bytes and string copies are then packed into one block from XFileMemory, and nested
 * objects and references are read after that. References are resolved through the XFileDocument's
 * name and id indexes, which grow as each top-level object is appended. Release counts references
 * down and takes trees apart with a work list instead of recursion.
 */
#include "d3dxof/xfileObjects.h"

#include "common/logging.h"
#include "d3dxof/xfileMemory.h"
#include "d3dxof/xfileReader.h"
#include "d3dxof/xfileTemplates.h"

#include <cstring>
#include <functional>

// Only the member block is freed here; the children were already moved out by
// XFileObject_DestroyUnreferenced before Destroy ran.
XFileObject::~XFileObject()
{
    XFileMemory_Free(mBlock);
}

bool XFileObject::MemberData(const char* memberName, const void** data, std::uint32_t* size) const
{
    // With a null name the whole block is returned, and true even when the block is null. The size
    // covers only the member bytes, not the string copies packed after them.
    if (!memberName) {
        *data = mBlock;
        *size = mSize;
        return true;
    }
    // A negative index means the template has no member of that name.
    int index = mTemplate->IndexOfMember(memberName);
    if (index < 0) {
        Qin_Log(QIN_LOG_WARNING, "GetData: template '%s' has no member '%s'", mTemplateName.c_str(), memberName);
        return false;
    }
    // mMemberOffsets holds one more entry than there are members, so index + 1 is always the
    // member's end. For example, with offsets 0, 4, 12, 20, member 1 gives offset 4 and length 8.
    std::uint32_t offset = mMemberOffsets[std::size_t(index)];
    std::uint32_t length = mMemberOffsets[std::size_t(index) + 1] - offset;
    // Zero length comes from an array sized 0, or from nested elements that took no values.
    if (length == 0) {
        Qin_Log(QIN_LOG_ERROR, "Zero-sized member data requested in GetTemplateMemberData() call!");
        return false;
    }
    // The sum is done in 64 bits so that a large offset cannot wrap below mSize.
    if (std::uint64_t(offset) + length > mSize) {
        Qin_Log(QIN_LOG_ERROR, "Internal inconsistency!! object has less data than is needed for members!!!");
        return false;
    }
    *data = mBlock + offset;
    *size = length;
    return true;
}

// Null is ignored. Objects are destroyed only when this drops the last reference; shared children
// survive through their other holders.
void XFileObject_Release(XFileObject* object)
{
    if (object && object->Unretain() == 0)
        XFileObject_DestroyUnreferenced(object);
}

// Uses a work list rather than recursion because reference chains can be any depth. Each child is
// queued only when its count reaches 0. The children are moved out before Destroy, so they stay
// reachable after the parent's memory is gone.
void XFileObject_DestroyUnreferenced(XFileObject* object)
{
    std::vector<XFileObject*> doomed{object};
    while (!doomed.empty()) {
        XFileObject* next = doomed.back();
        doomed.pop_back();
        std::vector<XFileObject*> children = std::move(next->mChildren);
        next->Destroy();
        for (XFileObject* child : children)
            if (child->Unretain() == 0)
                doomed.push_back(child);
    }
}

void XFileDocument::Clear()
{
    // The objects are moved out and every index is emptied before any release. The indexes hold no
    // references, so no map points at a dying object. clear() puts the moved-from vector in a
    // known empty state.
    std::vector<XFileObject*> objects = std::move(mObjects);
    mObjects.clear();
    mIndexed.clear();
    mByName.clear();
    mById.clear();
    for (XFileObject* object : objects)
        XFileObject_Release(object);
}

// The GUID's 16 bytes are split into two 64-bit halves. The first half is multiplied by an odd
// constant before the xor, so the hash depends on which half is which, not only on their xor.
std::size_t XFileDocument::GuidHash::operator()(const XFileGuid& id) const
{
    std::uint64_t high, low;
    std::memcpy(&high, &id, 8);
    std::memcpy(&low, reinterpret_cast<const char*>(&id) + 8, 8);
    return std::hash<std::uint64_t>()(high * 0x9E3779B97F4A7C15ull ^ low);
}

// Depth first from the new object, each object once: what earlier objects
// reach was indexed with them, and references may share whole subtrees.
void XFileDocument::Append(XFileObject* object)
{
    // The document owns the caller's reference from here on, whether or not the object is new to
    // the indexes.
    mObjects.push_back(object);
    std::vector<std::pair<XFileObject*, std::size_t>> stack;
    // visit indexes an object the first time it is met and queues it for its children. An object
    // already seen, and so its whole subtree, is skipped.
    auto visit = [&](XFileObject* next) {
        if (!mIndexed.insert(next).second)
            return;
        // try_emplace: most objects have no name, and only the first of a
        // name is kept, so most would make a node only to drop it.
        mByName.try_emplace(next->Name(), next);
        if (next->HasId())
            mById.try_emplace(next->Id(), next);
        // Each stack entry pairs a parent with the index of its next child. This walks depth first
        // without recursion.
        stack.emplace_back(next, 0);
    };
    visit(object);
    while (!stack.empty()) {
        // child++ runs while the argument is evaluated, before visit may push and move the stack's
        // storage. The structured bindings are not touched after that call.
        auto& [parent, child] = stack.back();
        if (child >= parent->ChildCount())
            stack.pop_back();
        else
            visit(parent->Child(child++));
    }
}

XFileObject* XFileDocument::FindByName(std::string_view name) const
{
    // The map is keyed by std::string without transparent lookup, so the view is copied to search.
    auto found = mByName.find(std::string(name));
    return found == mByName.end() ? nullptr : found->second;
}

XFileObject* XFileDocument::FindById(const XFileGuid& id) const
{
    auto found = mById.find(id);
    return found == mById.end() ? nullptr : found->second;
}

// Runs one load over a reader. Its mBytes and mStrings buffers are reused for each data object in
// turn.
class XFileLoader {
public:
    XFileLoader(XFileReader& reader, XFileTemplateRegistry& registry, XFileObjectFactory& factory,
                XFileDocument& document)
        : mReader(reader), mRegistry(registry), mFactory(factory), mDocument(document)
    {
    }

    XFileResult Load(bool fromDisk);

private:
    XFileObject* ReadObject(int depth);
    bool ReadData(XFileObject& object, const XFilePlan& plan);
    bool ReadMembers(const XFilePlan& plan, int depth, std::vector<std::uint32_t>* offsets);
    bool ReadBasic(XFileMemberType type, std::uint64_t count);
    bool ElementCount(const XFilePlan& plan, std::size_t member, const std::uint32_t* starts, std::uint64_t& count);
    bool ReadChildren(XFileObject& object, int depth);
    bool ReadIntegerRecords(const XFilePlan& plan, std::uint64_t count);
    bool SkipFailedObject(std::size_t start);

    template <typename Value>
    void Append(Value value)
    {
        std::size_t at = mBytes.size();
        mBytes.resize(at + sizeof value);
        std::memcpy(&mBytes[at], &value, sizeof value);
    }

    XFileReader& mReader;
    XFileTemplateRegistry& mRegistry;
    XFileObjectFactory& mFactory;
    XFileDocument& mDocument;
    // The object being read: its member bytes, and its strings (views into
    // the source) with the offset of the address that points to each.
    std::vector<unsigned char> mBytes;
    std::vector<std::pair<std::uint32_t, std::string_view>> mStrings;
};

// For a memory source the end is checked before peeking. For a disk source it is known only after
// the peek, because a character that starts no token ends the load as the end would.
XFileResult XFileLoader::Load(bool fromDisk)
{
    for (;;) {
        if (!fromDisk && mReader.AtEnd())
            break;
        // This position is kept so that a failed object can be skipped from its first token.
        std::size_t start = mReader.Position();
        XFileToken token = mReader.PeekToken();
        if (fromDisk && mReader.AtEof())
            break;
        // A data object that fails to load is logged and skipped. The load stops only when the
        // skip itself fails.
        if (token.type == TOKEN_NAME) {
            XFileObject* object = ReadObject(0);
            if (object) {
                mDocument.Append(object);
            } else {
                Qin_Log(QIN_LOG_ERROR, "D3DXFileData object failed to load!");
                if (!SkipFailedObject(start))
                    break;
            }
        } else if (token.type == TOKEN_TEMPLATE) {
            // A bad template ends the whole load. D3DXFERR_BADFILE is returned when the binary
            // data is damaged, otherwise D3DXFERR_BADVALUE.
            if (mRegistry.ReadSingleTemplate(mReader) != XFILE_OK)
                return mReader.Damaged() ? D3DXFERR_BADFILE : D3DXFERR_BADVALUE;
        } else {
            // Any other token ends the load. A damaged reader falls through to D3DXFERR_BADFILE;
            // otherwise the load succeeds only if nothing but emptiness remains.
            if (mReader.Damaged())
                break;
            return mReader.IsEmptyTillEof() ? XFILE_OK : D3DXFERR_BADVALUE;
        }
    }
    return mReader.Damaged() ? D3DXFERR_BADFILE : XFILE_OK;
}

// Loading goes on after the object that failed: its names, then whatever
// its braces enclose.
bool XFileLoader::SkipFailedObject(std::size_t start)
{
    // Values still pending from the failed object's list are dropped so they do not feed the next
    // object. The reader is then rewound and the template name and optional object name are read
    // again.
    mReader.DropPendingValues();
    mReader.SetPosition(start);
    mReader.ReadToken();
    std::size_t afterNames = mReader.Position();
    XFileToken token = mReader.ReadToken();
    if (token.type == TOKEN_NAME) {
        afterNames = mReader.Position();
        token = mReader.ReadToken();
    }
    // Without a brace, reading resumes after the names. This is always past the template name, so
    // the outer loop keeps moving forward.
    if (token.type != TOKEN_OBRACE) {
        mReader.SetPosition(afterNames);
        return !mReader.Damaged();
    }
    // A missing closing brace stops the load.
    if (!mReader.SkipToClosingBrace())
        return false;
    mReader.ClearEof();
    return true;
}

XFileObject* XFileLoader::ReadObject(int depth)
{
    // ReadObject recurses through ReadChildren once per nesting level, so this bound limits stack
    // use on the game's thread.
    if (depth >= kXFileMaxNesting) {
        Qin_Log(QIN_LOG_ERROR, ".x data objects nest more than %d deep", kXFileMaxNesting);
        return nullptr;
    }
    XFileToken token = mReader.ReadToken();
    if (token.type != TOKEN_NAME)
        return nullptr;
    std::string templateName(token.text);
    std::string name;
    token = mReader.ReadToken();
    if (token.type == TOKEN_NAME) {
        name = std::string(token.text);
        token = mReader.ReadToken();
    }
    if (token.type != TOKEN_OBRACE) {
        Qin_Log(QIN_LOG_ERROR, ".x data object '%s' of template '%s': no opening brace after its names", name.c_str(),
                templateName.c_str());
        return nullptr;
    }
    // A GUID directly after the opening brace is the object's id.
    bool hasId = false;
    XFileGuid id;
    if (mReader.NextIsGuid()) {
        hasId = true;
        id = mReader.ReadToken().guid;
    }
    // The object keeps its own share of the template, so the template stays alive as long as the
    // object does.
    std::shared_ptr<const XFileTemplate> tmpl = mRegistry.Find(templateName);
    if (!tmpl) {
        Qin_Log(QIN_LOG_ERROR,
                "Template '%s' not found while reading .x file - don't know how to interpret data object",
                templateName.c_str());
        return nullptr;
    }
    const XFilePlan* plan = mRegistry.Plan(tmpl.get());
    if (!plan)
        return nullptr;
    // The factory's new object starts with one reference. XFileObject_Release below drops it,
    // which also frees any children already attached.
    XFileObject* object = mFactory.NewObject();
    if (!object) {
        Qin_Log(QIN_LOG_ERROR, ".x data object '%s': no memory for it", name.c_str());
        return nullptr;
    }
    object->mTemplateName = std::move(templateName);
    object->mName = std::move(name);
    object->mHasId = hasId;
    object->mId = id;
    object->mTemplate = std::move(tmpl);
    // The members must be packed into the object's block before children are read, because
    // ReadObject for a child reuses mBytes and mStrings.
    if (!ReadData(*object, *plan)) {
        Qin_Log(QIN_LOG_WARNING, "Loading of .x file data object '%s' (template '%s') failed!",
                object->mName.c_str(), object->mTemplateName.c_str());
        XFileObject_Release(object);
        return nullptr;
    }
    // Nested objects are read after the members: the buffers are free again.
    if (!ReadChildren(*object, depth)) {
        XFileObject_Release(object);
        return nullptr;
    }
    return object;
}

bool XFileLoader::ReadData(XFileObject& object, const XFilePlan& plan)
{
    // The buffers are shared by every object, so they are emptied here. The offset table gets
    // members + 1 entries, the last of which is the end.
    mBytes.clear();
    mStrings.clear();
    mReader.DropPendingValues();
    object.mMemberOffsets.assign(plan.members.size() + 1, 0);
    if (!ReadMembers(plan, 0, &object.mMemberOffsets))
        return false;
    // Values of a list left over after the last member mean the object does not match its
    // template.
    if (mReader.ValuesPending()) {
        Qin_Log(QIN_LOG_ERROR, ".x data object '%s': its list holds more values than template '%s' has members for",
                object.mName.c_str(), object.mTemplateName.c_str());
        return false;
    }
    // For example, a DWORD followed by a string "ab" gives 8 member bytes, with the string's slot
    // at offset 4. The total is 8 + 3 = 11, the string copy starts at block + 8, and mSize stays
    // 8.
    std::uint64_t total = mBytes.size();
    for (const auto& entry : mStrings)
        total += entry.second.size() + 1;
    // With nothing to store, the object keeps a null block and size 0 and still loads.
    if (total == 0)
        return true;
    // Addresses handed to the game are 32 bits and may be read as signed, so blocks stay below 2
    // GB.
    if (total >= 0x80000000u)
        return false;
    auto* block = static_cast<unsigned char*>(XFileMemory_Allocate(std::size_t(total)));
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, ".x data object '%s': no memory for its %u bytes", object.mName.c_str(),
                unsigned(total));
        return false;
    }
    if (!mBytes.empty())
        std::memcpy(block, mBytes.data(), mBytes.size());
    // Each string member points to its own copy, after the member bytes.
    unsigned char* text = block + mBytes.size();
    for (const auto& [slot, value] : mStrings) {
        // The block comes from the emulated heap below 2 GB, so the address survives truncation to
        // 32 bits.
        std::uint32_t address = XFileMemory_Address(text);
        std::memcpy(block + slot, &address, sizeof address);
        if (!value.empty())
            std::memcpy(text, value.data(), value.size());
        // The terminator is written even for an empty string, so every slot points to a valid C
        // string.
        text[value.size()] = 0;
        text += value.size() + 1;
    }
    object.mBlock = block;
    object.mSize = std::uint32_t(mBytes.size());
    return true;
}

// The product of the member's dimensions; a dimension named after an
// earlier member takes that member's (first) value.
bool XFileLoader::ElementCount(const XFilePlan& plan, std::size_t member, const std::uint32_t* starts,
                               std::uint64_t& count)
{
    // Counts are capped at 2^62 rather than wrapping. A capped count later fails the
    // MostValuesLeft check.
    constexpr std::uint64_t kSaturated = std::uint64_t(1) << 62;
    count = 1;
    if (plan.members[member].sizingMembers.empty())
        return true;
    const XFileTemplate& tmpl = *plan.tmpl;
    const XFileMember& described = tmpl.members[member];
    for (std::size_t k = 0; k < described.dimensions.size(); ++k) {
        int sizing = plan.members[member].sizingMembers[k];
        std::uint64_t value = described.dimensions[k].value;
        if (sizing >= 0) {
            XFileMemberType type = tmpl.members[std::size_t(sizing)].type;
            std::size_t from = starts[sizing];
            std::size_t width = XFile_ElementSize(type);
            // starts[sizing] is never past the buffer's end. Fewer bytes than the sizing member's
            // width remain only when that member stored nothing.
            if (mBytes.size() - from < width) {
                Qin_Log(QIN_LOG_ERROR, ".x data: array '%s' is sized by '%s', which holds no value",
                        described.name.c_str(), described.dimensions[k].memberName.c_str());
                return false;
            }
            std::int64_t signedValue = 0;
            // The sizing value is read with its member's signedness: Char and Sword are
            // sign-extended, and the default case treats the value as a signed 32-bit value. For
            // example, an SWORD of -1 is rejected, while a DWORD of 0xFFFFFFFF is taken as
            // 4294967295.
            switch (type) {
            case XFileMemberType::Char: signedValue = std::int8_t(mBytes[from]); break;
            case XFileMemberType::Uchar: signedValue = mBytes[from]; break;
            case XFileMemberType::Word: { std::uint16_t v; std::memcpy(&v, &mBytes[from], 2); signedValue = v; break; }
            case XFileMemberType::Sword: { std::int16_t v; std::memcpy(&v, &mBytes[from], 2); signedValue = v; break; }
            case XFileMemberType::Dword: { std::uint32_t v; std::memcpy(&v, &mBytes[from], 4); signedValue = v; break; }
            default: { std::int32_t v; std::memcpy(&v, &mBytes[from], 4); signedValue = v; break; }
            }
            if (signedValue < 0) {
                Qin_Log(QIN_LOG_ERROR, ".x data: array '%s' of %lld elements", described.name.c_str(),
                        static_cast<long long>(signedValue));
                return false;
            }
            value = std::uint64_t(signedValue);
        }
        // Both factors below 2^32 until the product saturates: no wrap.
        count = count >= kSaturated / (std::uint64_t(1) << 32) ? (value ? kSaturated : 0) : count * value;
    }
    return true;
}

bool XFileLoader::ReadBasic(XFileMemberType type, std::uint64_t count)
{
    // Float, DWORD and SDWORD arrays are read in bulk straight into the buffer at 4 bytes each.
    // Callers check count against MostValuesLeft first, which bounds this resize.
    if (type == XFileMemberType::Float || type == XFileMemberType::Dword || type == XFileMemberType::Sdword) {
        std::size_t at = mBytes.size();
        mBytes.resize(at + std::size_t(count) * 4);
        return type == XFileMemberType::Float ? mReader.ReadFloats(&mBytes[at], count)
                                              : mReader.ReadIntegers(&mBytes[at], count);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t integer = 0;
        switch (type) {
        case XFileMemberType::Float: {
            float value;
            if (!mReader.ReadFloat(value))
                return false;
            Append(value);
            break;
        }
        case XFileMemberType::Double: {
            double value;
            if (!mReader.ReadDouble(value))
                return false;
            Append(value);
            break;
        }
        // Char and Uchar keep the low 8 bits of the integer read; Word and Sword keep the low 16.
        case XFileMemberType::Char:
        case XFileMemberType::Uchar:
            if (!mReader.ReadInteger(integer))
                return false;
            Append(std::uint8_t(integer));
            break;
        case XFileMemberType::Word:
        case XFileMemberType::Sword:
            if (!mReader.ReadInteger(integer))
                return false;
            Append(std::uint16_t(integer));
            break;
        case XFileMemberType::Dword:
        case XFileMemberType::Sdword:
            if (!mReader.ReadInteger(integer))
                return false;
            Append(integer);
            break;
        // String members record their slot offset and a view into the source, and take a 4-byte
        // placeholder. ReadData later overwrites the placeholder with the copy's address, so the
        // source must outlive the read until then.
        default: {
            std::string_view text;
            if (!mReader.ReadString(text))
                return false;
            mStrings.emplace_back(std::uint32_t(mBytes.size()), text);
            Append(std::uint32_t(0));
            break;
        }
        }
    }
    return true;
}

// Binary elements of a template of 4-byte integers only (MeshFace): read
// as runs of the list, each array sized by the values just read.
bool XFileLoader::ReadIntegerRecords(const XFilePlan& plan, std::uint64_t count)
{
    // Each record's arrays are sized by values read earlier in the same record. For example, a
    // count member of 3 followed by the array it sizes takes 4 values. starts is reset for every
    // record.
    const XFileTemplate& tmpl = *plan.tmpl;
    std::size_t members = tmpl.members.size();
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint64_t before = mReader.ValuesTaken();
        std::uint32_t starts[16];
        for (std::size_t i = 0; i < members; ++i) {
            starts[i] = std::uint32_t(mBytes.size());
            std::uint64_t values = 1;
            if (!plan.members[i].sizingMembers.empty() && !ElementCount(plan, i, starts, values))
                return false;
            if (values > mReader.MostValuesLeft())
                return false;
            std::size_t at = mBytes.size();
            mBytes.resize(at + std::size_t(values) * 4);
            if (!mReader.ReadIntegers(&mBytes[at], values))
                return false;
        }
        // A record that takes no value would take none again, so reading stops there instead of
        // looping through count records.
        if (mReader.ValuesTaken() == before)
            break;
        if (mBytes.size() >= 0x80000000u)
            return false;
    }
    return true;
}

bool XFileLoader::ReadMembers(const XFilePlan& plan, int depth, std::vector<std::uint32_t>* offsets)
{
    // A fixed array covers up to 16 members without a heap allocation; larger templates use the
    // vector. Only the top-level call passes offsets, so nested elements do not overwrite the
    // object's member table.
    const XFileTemplate& tmpl = *plan.tmpl;
    // Where each member starts, for the arrays that later members size.
    std::uint32_t fewStarts[16];
    std::vector<std::uint32_t> manyStarts;
    std::uint32_t* starts = fewStarts;
    if (tmpl.members.size() > 16) {
        manyStarts.resize(tmpl.members.size());
        starts = manyStarts.data();
    }
    for (std::size_t i = 0; i < tmpl.members.size(); ++i) {
        const XFileMember& member = tmpl.members[i];
        starts[i] = std::uint32_t(mBytes.size());
        if (offsets)
            (*offsets)[i] = std::uint32_t(mBytes.size());
        std::uint64_t count = 1;
        if (!plan.members[i].sizingMembers.empty() && !ElementCount(plan, i, starts, count))
            return false;
        const XFilePlan* nestedPlan = plan.members[i].nestedPlan;
        if (nestedPlan && nestedPlan->uniformValues && !mReader.IsText()) {
            // Binary values run on across elements: the whole array at once.
            std::uint64_t values = count > mReader.MostValuesLeft() ? count : count * nestedPlan->uniformValues;
            if (values > mReader.MostValuesLeft() || !ReadBasic(nestedPlan->uniformType, values))
                return false;
        } else if (nestedPlan && nestedPlan->integerRecord && !mReader.IsText()) {
            if (!ReadIntegerRecords(*nestedPlan, count))
                return false;
        } else if (member.type == XFileMemberType::Template) {
            const XFilePlan& nested = *nestedPlan;
            for (std::uint64_t k = 0; k < count; ++k) {
                std::uint64_t before = mReader.ValuesTaken();
                if (!ReadMembers(nested, depth + 1, nullptr))
                    return false;
                // An element that takes no value takes none the next time
                // either: the rest would all be empty.
                if (mReader.ValuesTaken() == before)
                    break;
                // Separators are needed only between elements. The last one is followed by the
                // EndMember call that closes every member.
                if (k + 1 < count && !mReader.EndMember())
                    return false;
            }
        } else {
            // Every value takes at least a byte of the source.
            if (count > mReader.MostValuesLeft()) {
                Qin_Log(QIN_LOG_ERROR, ".x data: member '%s' of %llu values, where the file holds at most %llu more",
                        member.name.c_str(), static_cast<unsigned long long>(count),
                        static_cast<unsigned long long>(mReader.MostValuesLeft()));
                return false;
            }
            if (!ReadBasic(member.type, count)) {
                Qin_Log(QIN_LOG_WARNING, ".x data: member '%s' of template '%s' could not be read",
                        member.name.c_str(), tmpl.name.c_str());
                return false;
            }
        }
        // Every member, basic or nested, must be closed by the reader's member end before the next
        // member starts.
        if (!mReader.EndMember())
            return false;
        if (mBytes.size() >= 0x80000000u)
            return false;
    }
    // The end entry lets MemberData compute the last member's length.
    if (offsets)
        (*offsets)[tmpl.members.size()] = std::uint32_t(mBytes.size());
    return true;
}

bool XFileLoader::ReadChildren(XFileObject& object, int depth)
{
    const XFileTemplate& tmpl = *object.mTemplate;
    // A closed or restricted template that holds forbidden children only logs a warning; the
    // children are still attached.
    if (tmpl.restriction == XFileRestriction::Closed && mReader.PeekToken().type != TOKEN_CBRACE)
        Qin_Log(QIN_LOG_ERROR, "Warning: data objects contained in data object described by template as closed");
    for (;;) {
        XFileToken token = mReader.PeekToken();
        XFileObject* child = nullptr;
        if (token.type == TOKEN_CBRACE) {
            mReader.ReadToken();
            return true;
        }
        if (token.type == TOKEN_NAME) {
            child = ReadObject(depth + 1);
            if (!child)
                return false;
        } else if (token.type == TOKEN_OBRACE) {
            // A reference has the form { name }, { guid } or { name guid }. The name is looked up
            // first, and the GUID is used only when the name finds nothing. Lookups see only
            // objects in top-level objects already appended; objects earlier in the same top-level
            // object are not indexed yet.
            mReader.ReadToken();
            token = mReader.ReadToken();
            if (token.type == TOKEN_NAME) {
                child = mDocument.FindByName(token.text);
                token = mReader.ReadToken();
            } else if (token.type != TOKEN_GUID) {
                Qin_Log(QIN_LOG_WARNING, "Unexpected token while reading .x file (2)");
                return false;
            }
            if (token.type == TOKEN_GUID) {
                if (!child)
                    child = mDocument.FindById(token.guid);
                token = mReader.ReadToken();
            }
            if (token.type != TOKEN_CBRACE) {
                Qin_Log(QIN_LOG_WARNING, "Unexpected token while reading .x file (3)");
                return false;
            }
            if (!child) {
                Qin_Log(QIN_LOG_ERROR, "Referenced object not found while reading .x file!!!");
                return false;
            }
            // The referenced object gains a reference for its new parent. Nested objects already
            // carry the factory's reference.
            child->Retain();
        } else {
            Qin_Log(QIN_LOG_WARNING, "Unexpected token while reading .x file (4)");
            return false;
        }
        if (tmpl.restriction != XFileRestriction::Open && !tmpl.AllowsChild(child->mTemplateName))
            Qin_Log(QIN_LOG_ERROR, "Warning: contained data object is forbidden by template definition");
        // Once pushed, the child is released along with the parent if a later child fails.
        object.mChildren.push_back(child);
    }
}

XFileResult XFile_Load(XFileReader& reader, XFileTemplateRegistry& registry, XFileObjectFactory& factory,
                       XFileDocument& document, bool fromDisk)
{
    // Each call uses a fresh loader, so no buffered bytes or strings carry over between loads.
    XFileLoader loader(reader, registry, factory, document);
    return loader.Load(fromDisk);
}

// Data objects are skipped by brace matching without being read. Only templates reach the
// registry, and TOKEN_NONE at the end means success.
XFileResult XFile_RegisterEnumTemplates(XFileReader& reader, XFileTemplateRegistry& registry)
{
    for (;;) {
        XFileToken token = reader.PeekToken();
        if (token.type == TOKEN_TEMPLATE) {
            if (registry.ReadSingleTemplate(reader) != XFILE_OK)
                return D3DXFERR_BADVALUE;
        } else if (token.type == TOKEN_NAME) {
            reader.ReadToken();
            token = reader.ReadToken();
            if (token.type == TOKEN_NAME)
                token = reader.ReadToken();
            if (token.type != TOKEN_OBRACE)
                return D3DXFERR_BADVALUE;
            if (!reader.SkipToClosingBrace()) {
                Qin_Log(QIN_LOG_ERROR, ".x data object without its closing brace before the end of the file");
                return D3DXFERR_BADVALUE;
            }
        } else if (token.type == TOKEN_NONE) {
            return XFILE_OK;
        } else {
            return D3DXFERR_BADVALUE;
        }
    }
}

// Templates: the record types a .x file's data objects are read with, and
// the registry a file object keeps of them.
#pragma once

#include "d3dxof/xfileFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class XFileReader;

// One dimension of an array member: a fixed size, or the value of an
// earlier integer member.
struct XFileDimension {
    bool byMember = false;
    std::string memberName;
    std::uint32_t value = 0;

    bool operator==(const XFileDimension&) const = default;
};

struct XFileMember {
    XFileMemberType type = XFileMemberType::Char;
    std::string name; // empty for an unnamed member
    std::vector<XFileDimension> dimensions; // empty for a single value
    std::string typeName; // the referenced template, for XFileMemberType::Template

    bool operator==(const XFileMember&) const = default;
};

enum class XFileRestriction : std::uint32_t { Closed = 0, Open = 1, Restricted = 2 };

struct XFileAllowedName {
    std::string name;
    bool hasId = false;
    XFileGuid id;
};

struct XFileTemplate {
    std::string name;
    XFileGuid id;
    std::vector<XFileMember> members;
    XFileRestriction restriction = XFileRestriction::Closed;
    std::vector<XFileAllowedName> allowed; // for a restricted template

    // Same name (with case), restriction, members and allowed names; the
    // ids are not compared.
    bool EqualsContents(const XFileTemplate& other) const;
    bool AllowsChild(std::string_view templateName) const;
    // The first member of that name (with case), or -1.
    int IndexOfMember(std::string_view memberName) const;
};

// Parses one template at the reader's position (its TOKEN_TEMPLATE next);
// null when it is malformed.
std::shared_ptr<XFileTemplate> XFileTemplate_Parse(XFileReader& reader);

// How a data object of a template is read: per member, the nested
// template it refers to and the members that size its dimensions.
struct XFileMemberPlan {
    const XFileTemplate* nested = nullptr;
    const struct XFilePlan* nestedPlan = nullptr;
    std::vector<int> sizingMembers; // per dimension: the member index, or -1 for a fixed size
};

struct XFilePlan {
    const XFileTemplate* tmpl = nullptr;
    std::vector<XFileMemberPlan> members;
    int height = 0; // template references below it, itself included
    // A template of basic values of one type and fixed counts only
    // (Vector, Matrix4x4): each element is that many values in a row.
    XFileMemberType uniformType = XFileMemberType::Char;
    std::uint32_t uniformValues = 0; // 0 when the template is not such
    // A template of 4-byte integers only, arrays sized by fixed counts or
    // earlier members (MeshFace), of at most 16 members.
    bool integerRecord = false;
};

class XFileTemplateRegistry {
public:
    XFileTemplateRegistry() = default;
    // The same templates, shared: a registered template is never changed,
    // only replaced. Plans are made again by the copy as it needs them.
    XFileTemplateRegistry(const XFileTemplateRegistry& other);
    XFileTemplateRegistry& operator=(const XFileTemplateRegistry&) = delete;

    // Parses the template at the reader's position and registers it:
    // same contents and id are kept once, same contents under another id
    // twice, other contents replace the template of that name in its place.
    XFileResult ReadSingleTemplate(XFileReader& reader);
    void Register(std::shared_ptr<XFileTemplate> tmpl);
    // The first template of that name, ignoring case; null when none.
    std::shared_ptr<const XFileTemplate> Find(std::string_view name) const;
    // The plan for reading data with a registered template; null when the
    // template cannot describe data: it refers to a template that is not
    // registered, to itself (directly or through others) or nests deeper
    // than kXFileMaxNesting, or an array is sized by no earlier integer
    // member. Valid until the registry next changes.
    const XFilePlan* Plan(const XFileTemplate* tmpl);
    std::size_t Count() const { return mTemplates.size(); }

private:
    const XFilePlan* PlanAt(const XFileTemplate* tmpl, int depth, bool& refused);

    // Names hashed and compared without case, so that a lookup makes no
    // lower-case copy of the name.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::vector<std::shared_ptr<XFileTemplate>> mTemplates;
    // The first template of each name, without case.
    std::unordered_map<std::string, std::shared_ptr<XFileTemplate>, NameHash, NameEqual> mFirstByName;
    // Plans made since the registry last changed, and the templates
    // refused as a whole.
    std::unordered_map<const XFileTemplate*, std::unique_ptr<XFilePlan>> mPlans;
    std::unordered_map<const XFileTemplate*, bool> mRefused;
    std::vector<const XFileTemplate*> mPlanning;
};

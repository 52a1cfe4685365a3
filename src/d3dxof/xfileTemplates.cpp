/*
 * Turns template declarations from the token stream into XFileTemplate objects, keeps them in a
 * registry, and caches a plan per template for reading data objects. XFileTemplate_Parse reads
 * "template Name { <guid> members [children] }" through ParseMember and ParseRestriction. Register
 * then adds the template, drops an exact duplicate, or replaces an earlier template of that name.
 * Plan resolves nested templates and member-sized array dimensions, rejects self-reference and
 * excess nesting, and records whether the members form one uniform run of values. Each Register
 * that changes the registry clears the plan and refusal caches, since plans hold raw pointers to
 * templates.
 */
#include "d3dxof/xfileTemplates.h"

#include "common/logging.h"
#include "d3dxof/xfileReader.h"

#include <algorithm>

namespace {

// ASCII-only case folding, shared by the registry's name hash and name comparison.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// LPSTR and STRING both become String. Any other token, such as a punctuation mark, is not a
// member type.
bool TypeOfToken(std::uint16_t token, XFileMemberType& type)
{
    switch (token) {
    case TOKEN_WORD: type = XFileMemberType::Word; return true;
    case TOKEN_DWORD: type = XFileMemberType::Dword; return true;
    case TOKEN_FLOAT: type = XFileMemberType::Float; return true;
    case TOKEN_DOUBLE: type = XFileMemberType::Double; return true;
    case TOKEN_CHAR: type = XFileMemberType::Char; return true;
    case TOKEN_UCHAR: type = XFileMemberType::Uchar; return true;
    case TOKEN_SWORD: type = XFileMemberType::Sword; return true;
    case TOKEN_SDWORD: type = XFileMemberType::Sdword; return true;
    case TOKEN_LPSTR:
    case TOKEN_STRING: type = XFileMemberType::String; return true;
    case TOKEN_UNICODE: type = XFileMemberType::Unicode; return true;
    case TOKEN_CSTRING: type = XFileMemberType::CString; return true;
    default: return false;
    }
}

// Accepts "TYPE;", "TYPE name;" and "array TYPE name[d]...[d];", where TYPE is a keyword or a
// template's name and each d is a number or another member's name. For example, "array DWORD
// faceIndices[nFaces][3];" gives two dimensions: one sized by member nFaces and one fixed at 3.
bool ParseMember(XFileReader& reader, XFileMember& member)
{
    XFileToken token = reader.ReadToken();
    bool array = token.type == TOKEN_ARRAY;
    if (array)
        token = reader.ReadToken();
    if (token.type == TOKEN_NAME) {
        member.type = XFileMemberType::Template;
        member.typeName = std::string(token.text);
    } else if (!TypeOfToken(token.type, member.type)) {
        char number[24];
        Qin_Log(QIN_LOG_ERROR, ".x template member of type %s", XFile_TokenName(token.type, number));
        return false;
    }
    token = reader.ReadToken();
    if (!array && token.type == TOKEN_SEMICOLON)
        return true;
    if (token.type != TOKEN_NAME)
        return false;
    member.name = std::string(token.text);
    if (!array)
        return reader.ReadToken().type == TOKEN_SEMICOLON;
    token = reader.ReadToken();
    for (;;) {
        if (token.type != TOKEN_OBRACKET)
            return false;
        XFileDimension dimension;
        // integerExpected lets a text number be read as TOKEN_INTEGER here; anywhere else in a
        // template, a number is refused.
        token = reader.ReadToken(true);
        if (token.type == TOKEN_NAME) {
            dimension.byMember = true;
            dimension.memberName = std::string(token.text);
        } else if (token.type == TOKEN_INTEGER) {
            dimension.value = token.integer;
        } else {
            return false;
        }
        if (reader.ReadToken().type != TOKEN_CBRACKET)
            return false;
        member.dimensions.push_back(std::move(dimension));
        token = reader.ReadToken();
        if (token.type == TOKEN_SEMICOLON)
            return true;
    }
}

// Called after '['. "[]" closes the template to children, and "[...]" (three DOT tokens) opens it
// to any child. Otherwise a comma-separated list of names, each with an optional GUID, restricts
// it to those names.
bool ParseRestriction(XFileReader& reader, XFileTemplate& tmpl)
{
    XFileToken token = reader.ReadToken();
    if (token.type == TOKEN_CBRACKET) {
        tmpl.restriction = XFileRestriction::Closed;
        return true;
    }
    if (token.type == TOKEN_DOT) {
        if (reader.ReadToken().type != TOKEN_DOT || reader.ReadToken().type != TOKEN_DOT ||
            reader.ReadToken().type != TOKEN_CBRACKET)
            return false;
        tmpl.restriction = XFileRestriction::Open;
        return true;
    }
    tmpl.restriction = XFileRestriction::Restricted;
    for (;;) {
        // Each allowed name is limited to kXFileMaxTemplateName characters, like a template's own
        // name.
        if (token.type != TOKEN_NAME || token.text.size() > kXFileMaxTemplateName)
            return false;
        XFileAllowedName allowed;
        allowed.name = std::string(token.text);
        token = reader.ReadToken();
        if (token.type == TOKEN_GUID) {
            allowed.hasId = true;
            allowed.id = token.guid;
            token = reader.ReadToken();
        }
        tmpl.allowed.push_back(std::move(allowed));
        if (token.type == TOKEN_CBRACKET)
            return true;
        if (token.type != TOKEN_COMMA)
            return false;
        token = reader.ReadToken();
    }
}

} // namespace

// The templates' own ids are not compared here; Register compares them separately. Allowed names
// must match in order, and their ids are compared only when both sides have one.
bool XFileTemplate::EqualsContents(const XFileTemplate& other) const
{
    if (name != other.name || restriction != other.restriction || members != other.members)
        return false;
    if (restriction != XFileRestriction::Restricted)
        return true;
    if (allowed.size() != other.allowed.size())
        return false;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        const XFileAllowedName& a = allowed[i];
        const XFileAllowedName& b = other.allowed[i];
        if (a.name != b.name || (a.hasId && b.hasId && !(a.id == b.id)))
            return false;
    }
    return true;
}

// Names are compared exactly here, case included.
bool XFileTemplate::AllowsChild(std::string_view templateName) const
{
    switch (restriction) {
    case XFileRestriction::Open:
        return true;
    case XFileRestriction::Restricted:
        return std::any_of(allowed.begin(), allowed.end(),
                           [&](const XFileAllowedName& entry) { return entry.name == templateName; });
    case XFileRestriction::Closed:
        break;
    }
    return false;
}

// An empty name never matches, so an unnamed member cannot size an array. Where two members share
// a name, the first wins.
int XFileTemplate::IndexOfMember(std::string_view memberName) const
{
    if (memberName.empty())
        return -1;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == memberName)
            return int(i);
    return -1;
}

// Any token out of place returns null, so nothing from a half-read template reaches the registry.
std::shared_ptr<XFileTemplate> XFileTemplate_Parse(XFileReader& reader)
{
    if (reader.ReadToken().type != TOKEN_TEMPLATE)
        return nullptr;
    XFileToken token = reader.ReadToken();
    if (token.type != TOKEN_NAME)
        return nullptr;
    if (token.text.size() > kXFileMaxTemplateName) {
        Qin_Log(QIN_LOG_ERROR, ".x template name of %u characters: at most %u are allowed", unsigned(token.text.size()),
                unsigned(kXFileMaxTemplateName));
        return nullptr;
    }
    auto tmpl = std::make_shared<XFileTemplate>();
    tmpl->name = std::string(token.text);
    if (reader.ReadToken().type != TOKEN_OBRACE)
        return nullptr;
    token = reader.ReadToken();
    if (token.type != TOKEN_GUID)
        return nullptr;
    tmpl->id = token.guid;
    for (;;) {
        // Peeking leaves the token that ends the member list for the checks below. TOKEN_NONE also
        // stops the loop, and the closing-brace check then fails.
        token = reader.PeekToken();
        if (token.type == TOKEN_CBRACE || token.type == TOKEN_OBRACKET || token.type == TOKEN_NONE)
            break;
        XFileMember member;
        if (!ParseMember(reader, member)) {
            Qin_Log(QIN_LOG_ERROR, ".x template '%s': member %u is malformed", tmpl->name.c_str(),
                    unsigned(tmpl->members.size()));
            return nullptr;
        }
        tmpl->members.push_back(std::move(member));
    }
    if (token.type == TOKEN_OBRACKET) {
        // Consumes the '[' that the peek found.
        reader.ReadToken();
        if (!ParseRestriction(reader, *tmpl)) {
            Qin_Log(QIN_LOG_ERROR, ".x template '%s': its list of allowed children is malformed", tmpl->name.c_str());
            return nullptr;
        }
    }
    if (reader.ReadToken().type != TOKEN_CBRACE)
        return nullptr;
    return tmpl;
}

// Folds case before hashing, in step with NameEqual, so names that differ only in case hash alike:
// "ab" and "AB" both give 97 * 31 + 98 = 3105.
std::size_t XFileTemplateRegistry::NameHash::operator()(std::string_view name) const
{
    std::size_t hash = 0;
    for (char c : name)
        hash = hash * 31 + std::uint8_t(Lower(c));
    return hash;
}

bool XFileTemplateRegistry::NameEqual::operator()(std::string_view a, std::string_view b) const
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Copies only the templates and the name lookup. Plans are owned through unique pointers, so the
// copy starts with empty plan and refusal caches and builds its own.
XFileTemplateRegistry::XFileTemplateRegistry(const XFileTemplateRegistry& other)
    : mTemplates(other.mTemplates), mFirstByName(other.mFirstByName)
{
}

// A malformed template fails the read with BADVALUE; a parsed one is handed to Register.
XFileResult XFileTemplateRegistry::ReadSingleTemplate(XFileReader& reader)
{
    std::shared_ptr<XFileTemplate> tmpl = XFileTemplate_Parse(reader);
    if (!tmpl) {
        Qin_Log(QIN_LOG_ERROR, "Failed to read a template from the .x file");
        return D3DXFERR_BADVALUE;
    }
    Register(std::move(tmpl));
    return XFILE_OK;
}

// A new name is added. Same contents with the same id is a duplicate and is dropped without
// touching the caches. Same contents with a new id is kept in mTemplates, while lookup by name
// still finds the first. Different contents replace the earlier template in both mTemplates and
// the lookup.
void XFileTemplateRegistry::Register(std::shared_ptr<XFileTemplate> tmpl)
{
    auto found = mFirstByName.find(std::string_view(tmpl->name));
    if (found == mFirstByName.end()) {
        mFirstByName.emplace(tmpl->name, tmpl);
        mTemplates.push_back(std::move(tmpl));
    } else if (found->second->EqualsContents(*tmpl)) {
        if (found->second->id == tmpl->id)
            return;
        Qin_Log(QIN_LOG_DEBUG,
                "Template '%s' read again with same contents, different GUID - I hope you know what you're doing. "
                "Keeping both versions.",
                tmpl->name.c_str());
        mTemplates.push_back(std::move(tmpl));
    } else {
        // The lookup and mTemplates are updated together in this method, so the template found by
        // name is expected in mTemplates.
        auto place = std::find(mTemplates.begin(), mTemplates.end(), found->second);
        *place = tmpl;
        found->second = std::move(tmpl);
    }
    // Cached plans may point at a template just replaced, and a refusal may have come from a
    // nested template that is now registered, so both caches are dropped.
    mPlans.clear();
    mRefused.clear();
}

std::shared_ptr<const XFileTemplate> XFileTemplateRegistry::Find(std::string_view name) const
{
    auto found = mFirstByName.find(name);
    return found == mFirstByName.end() ? nullptr : found->second;
}

// A refusal is remembered per template, so its errors are logged once until the next Register
// clears the cache.
const XFilePlan* XFileTemplateRegistry::Plan(const XFileTemplate* tmpl)
{
    if (mRefused.count(tmpl))
        return nullptr;
    bool refused = false;
    const XFilePlan* plan = PlanAt(tmpl, 0, refused);
    if (!plan)
        mRefused[tmpl] = true;
    return plan;
}

// depth is how many templates enclose this one in the plan being built; height is how many levels
// a plan spans, 1 when it nests no template. A cached plan of height 3 reached at depth 2 spans 5
// levels and is refused if that exceeds kXFileMaxNesting.
const XFilePlan* XFileTemplateRegistry::PlanAt(const XFileTemplate* tmpl, int depth, bool& refused)
{
    if (auto made = mPlans.find(tmpl); made != mPlans.end()) {
        if (depth + made->second->height > kXFileMaxNesting) {
            Qin_Log(QIN_LOG_ERROR, ".x template '%s' nests more than %d templates deep", tmpl->name.c_str(),
                    kXFileMaxNesting);
            refused = true;
            return nullptr;
        }
        return made->second.get();
    }
    // mPlanning holds the templates being planned on the current path, so finding tmpl there means
    // a cycle such as A containing B containing A.
    if (std::find(mPlanning.begin(), mPlanning.end(), tmpl) != mPlanning.end()) {
        Qin_Log(QIN_LOG_ERROR, ".x template '%s' refers to itself", tmpl->name.c_str());
        refused = true;
        return nullptr;
    }
    if (depth >= kXFileMaxNesting) {
        Qin_Log(QIN_LOG_ERROR, ".x template '%s' nests more than %d templates deep", tmpl->name.c_str(),
                kXFileMaxNesting);
        refused = true;
        return nullptr;
    }
    auto plan = std::make_unique<XFilePlan>();
    plan->tmpl = tmpl;
    plan->height = 1;
    plan->members.resize(tmpl->members.size());
    mPlanning.push_back(tmpl);
    for (std::size_t i = 0; i < tmpl->members.size() && !refused; ++i) {
        const XFileMember& member = tmpl->members[i];
        XFileMemberPlan& memberPlan = plan->members[i];
        for (const XFileDimension& dimension : member.dimensions) {
            int sizing = -1;
            // A member-sized dimension needs an earlier integer member, whose value is read before
            // this array. Fixed dimensions are recorded as -1.
            if (dimension.byMember) {
                sizing = tmpl->IndexOfMember(dimension.memberName);
                if (sizing < 0 || std::size_t(sizing) >= i || !XFile_IsIntegerType(tmpl->members[sizing].type)) {
                    Qin_Log(QIN_LOG_ERROR,
                            "Couldn't determine array size in .x file template '%s': '%s' is no earlier integer member",
                            tmpl->name.c_str(), dimension.memberName.c_str());
                    refused = true;
                    break;
                }
            }
            memberPlan.sizingMembers.push_back(sizing);
        }
        if (refused || member.type != XFileMemberType::Template)
            continue;
        std::shared_ptr<const XFileTemplate> nested = Find(member.typeName);
        if (!nested) {
            Qin_Log(QIN_LOG_ERROR, ".x template '%s' refers to template '%s', which is not registered",
                    tmpl->name.c_str(), member.typeName.c_str());
            refused = true;
            break;
        }
        // Nested plans are built and cached first, and they stay cached even if a later member
        // refuses this template.
        const XFilePlan* nestedPlan = PlanAt(nested.get(), depth + 1, refused);
        if (!nestedPlan)
            break;
        memberPlan.nested = nested.get();
        memberPlan.nestedPlan = nestedPlan;
        plan->height = std::max(plan->height, nestedPlan->height + 1);
    }
    mPlanning.pop_back();
    if (refused)
        return nullptr;
    // The run is uniform only if every member has the first member's type, neither template nor
    // string, with fixed dimensions totalling under 65536. Three FLOAT members give 3, and "array
    // FLOAT m[16];" gives 16. A member-sized or oversized dimension sets the count to 0, where it
    // stays, ending the run. A template with no members has no run.
    constexpr std::uint64_t kMostUniform = 1u << 16;
    std::uint64_t values = 0;
    for (const XFileMember& member : tmpl->members) {
        std::uint64_t count = 1;
        for (const XFileDimension& dimension : member.dimensions)
            count = dimension.byMember || dimension.value >= kMostUniform ? 0 : count * dimension.value;
        bool uniform = member.type == tmpl->members[0].type && member.type != XFileMemberType::Template &&
                       !XFile_IsStringType(member.type) && count > 0 && count < kMostUniform;
        values = uniform ? values + count : 0;
        if (!uniform)
            break;
    }
    // integerRecord marks templates of 1 to 16 members, each DWORD or SDWORD, whether an array or
    // not.
    plan->integerRecord = !tmpl->members.empty() && tmpl->members.size() <= 16 &&
                          std::all_of(tmpl->members.begin(), tmpl->members.end(), [](const XFileMember& member) {
                              return member.type == XFileMemberType::Dword || member.type == XFileMemberType::Sdword;
                          });
    if (values > 0 && values < kMostUniform) {
        plan->uniformType = tmpl->members[0].type;
        plan->uniformValues = std::uint32_t(values);
    }
    // The pointer is taken before the move; the unique_ptr keeps the plan at the same address once
    // it is in the map.
    const XFilePlan* made = plan.get();
    mPlans.emplace(tmpl, std::move(plan));
    return made;
}

// The XML DOM's tree under AddressSanitizer: 10,000 cases from a fixed
// seed over the DOM query fixtures (QIN_XML_FIXTURES), each damaged or not,
// loaded, walked, queried, read for text, built onto, moved about and let
// go in random order, with node objects held across reloads the way a game
// holds them. The objects here keep the runtime's ownership rules (a
// document keeps the first reference of what navigation made inside it;
// what has no parent belongs to its object); any read of a deleted node is
// the sanitizer's to report, and every object must still find itself
// through its node or be detached.
#include "msxml/xmlTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Object : XmlBinding {
    int references = 1;
    ~Object() { Unbind(); }
};

class Model {
public:
    Model() : mDocument(new Object) {}
    ~Model()
    {
        while (!mHeld.empty())
            Release(mHeld.size() - 1);
        Clear();
        delete mDocument;
    }

    void Load(const std::string& text)
    {
        Clear();
        XmlParse outcome = XmlParse::Malformed;
        mTree = XmlTree_Parse(text.c_str(), &outcome);
        if (mTree)
            mDocument->Bind(mTree);
    }

    void Clear()
    {
        std::vector<Object*> kept;
        kept.swap(mKept);
        for (Object* object : kept)
            Drop(object);
        if (mTree) {
            mDocument->Forget();
            XmlTree_DetachAndDelete(mTree);
            mTree = nullptr;
        }
    }

    // What a game holds: the object of a node, one reference.
    void Take(TiXmlNode* node)
    {
        if (!XmlTree_HasDomClass(node) || node->Type() == TiXmlNode::TINYXML_DOCUMENT)
            return;
        if (auto* object = static_cast<Object*>(XmlTree_BindingOf(node))) {
            ++object->references;
            mHeld.push_back(object);
            return;
        }
        auto* object = new Object;
        object->Bind(node);
        if (mTree && node->GetDocument() == mTree) {
            mKept.push_back(object);
            ++object->references;
        }
        mHeld.push_back(object);
    }

    void TakeAttribute(TiXmlAttribute* attribute)
    {
        if (auto* object = static_cast<Object*>(XmlTree_BindingOf(attribute))) {
            ++object->references;
            mHeld.push_back(object);
            return;
        }
        auto* object = new Object;
        object->Bind(attribute);
        mHeld.push_back(object);
    }

    void Make(TiXmlNode* node)
    {
        auto* object = new Object;
        object->Bind(node);
        mHeld.push_back(object);
    }

    void Release(std::size_t index)
    {
        Object* object = mHeld[index];
        mHeld.erase(mHeld.begin() + std::ptrdiff_t(index));
        Drop(object);
    }

    // A held object's node, null for a detached one or an attribute.
    TiXmlNode* NodeOf(std::size_t index) const { return mHeld[index]->Node(); }
    std::size_t Held() const { return mHeld.size(); }
    int Detached() const
    {
        return int(std::count_if(mHeld.begin(), mHeld.end(), [](const Object* o) { return o->IsDetached(); }));
    }
    TiXmlDocument* Tree() const { return mTree; }

    // Every object finds itself again through what it is bound to.
    bool Consistent() const
    {
        for (const Object* object : mHeld) {
            if (object->IsDetached()) {
                if (object->Node() || object->Attribute())
                    return false;
            } else if (object->Node()) {
                if (XmlTree_BindingOf(object->Node()) != object)
                    return false;
            } else if (!object->Attribute() || XmlTree_BindingOf(object->Attribute()) != object) {
                return false;
            }
        }
        return true;
    }

private:
    static void Drop(Object* object)
    {
        if (--object->references == 0)
            delete object;
    }

    Object* mDocument;
    TiXmlDocument* mTree = nullptr;
    std::vector<Object*> mKept;
    std::vector<Object*> mHeld;
};

struct Fixture {
    std::string text;
    std::vector<std::string> queries;
};

std::vector<Fixture> ReadFixtures(const std::filesystem::path& folder)
{
    std::vector<Fixture> fixtures;
    std::ifstream cases(folder / "cases.txt");
    for (std::string line; std::getline(cases, line);) {
        if (line.rfind("F ", 0) == 0) {
            std::ifstream file(folder / line.substr(2), std::ios::binary);
            fixtures.push_back({std::string(std::istreambuf_iterator<char>(file), {}), {}});
        } else if (line.rfind("Q ", 0) == 0 && !fixtures.empty()) {
            fixtures.back().queries.push_back(line.substr(2));
        }
    }
    return fixtures;
}

std::string Damage(std::mt19937& random, std::string text)
{
    switch (random() % 10) {
    case 0: // truncated
        text.resize(random() % (text.size() + 1));
        break;
    case 1: // bytes flipped, markup characters among them
        for (int i = 0; i < 8 && !text.empty(); ++i) {
            static const char kBytes[] = "<>/=\"'!?-[]& \x80\xff";
            text[random() % text.size()] = kBytes[random() % (sizeof kBytes - 1)];
        }
        break;
    case 2: { // a slice repeated, deepening what it opens
        std::size_t from = random() % (text.size() + 1);
        std::size_t length = std::min<std::size_t>(random() % 400, text.size() - from);
        std::string slice = text.substr(from, length);
        for (int i = 0, times = 1 + int(random() % 40); i < times; ++i)
            text.insert(from, slice);
        break;
    }
    case 3: { // unclosed elements piled in
        std::size_t at = text.find('>');
        std::string pile;
        for (int i = 0, times = int(random() % 400); i < times; ++i)
            pile += "<d>";
        text.insert(at == std::string::npos ? 0 : at + 1, pile);
        break;
    }
    case 4: { // a slice cut out
        std::size_t from = random() % (text.size() + 1);
        text.erase(from, random() % 200);
        break;
    }
    default: // untouched
        break;
    }
    return text;
}

std::vector<std::string> RandomQuery(std::mt19937& random, const Fixture& fixture)
{
    std::string query;
    if (!fixture.queries.empty() && random() % 4)
        query = fixture.queries[random() % fixture.queries.size()];
    else
        query = std::vector<std::string>{"", "/", "a//b", "root/", "/root", "root/item/entry", "group"}[random() % 7];
    std::vector<std::string> parts;
    XmlTree_SplitQuery(query.c_str(), &parts);
    return parts;
}

TEST(XmlMutation, TreesSurviveWhatGamesDoToThem)
{
    TiXmlBase::SetCondenseWhiteSpace(false);
    const char* folder = std::getenv("QIN_XML_FIXTURES");
    ASSERT_NE(folder, nullptr) << "QIN_XML_FIXTURES names the DOM query fixtures";
    std::vector<Fixture> fixtures = ReadFixtures(folder);
    ASSERT_GE(fixtures.size(), 4u);
    std::mt19937 random(20240531);
    int parsed = 0;
    int linked = 0;
    int detached = 0;
    for (int round = 0; round < 10000; ++round) {
        Model model;
        const Fixture* fixture = &fixtures[random() % fixtures.size()];
        model.Load(Damage(random, fixture->text));
        parsed += model.Tree() != nullptr;
        for (int step = 0, steps = 10 + int(random() % 40); step < steps; ++step) {
            std::size_t held = model.Held();
            TiXmlNode* node = held ? model.NodeOf(random() % held) : nullptr;
            if (!node || random() % 5 == 0)
                node = model.Tree();
            switch (random() % 9) {
            case 0: // a child list
                for (TiXmlNode* child = node ? node->FirstChild() : nullptr; child; child = child->NextSibling())
                    model.Take(child);
                break;
            case 1: // a query
                if (node) {
                    for (TiXmlNode* found : XmlTree_Select(node, RandomQuery(random, *fixture)))
                        model.Take(found);
                }
                break;
            case 2: { // a text
                std::string text;
                if (node)
                    XmlTree_Text(node, true, &text);
                break;
            }
            case 3: // an attribute node
                if (TiXmlElement* element = node ? node->ToElement() : nullptr) {
                    if (TiXmlAttribute* attribute = element->FirstAttribute())
                        model.TakeAttribute(random() % 2 ? attribute : element->LastAttribute());
                    element->SetAttribute("set", "by the game");
                }
                break;
            case 4: // nodes the game makes
                if (random() % 2)
                    model.Make(new TiXmlElement("made"));
                else
                    model.Make(new TiXmlText("made text"));
                break;
            case 5: { // a link or a move
                if (held < 2)
                    break;
                TiXmlNode* parent = model.NodeOf(random() % held);
                TiXmlNode* child = model.NodeOf(random() % held);
                if (parent && child && XmlTree_CanLink(parent, child) == XmlLink::Allowed) {
                    XmlTree_Link(parent, child);
                    ++linked;
                }
                break;
            }
            case 6: // the document reloaded
                if (random() % 4 == 0) {
                    fixture = &fixtures[random() % fixtures.size()];
                    model.Load(Damage(random, fixture->text));
                }
                break;
            default: // a reference let go
                if (held)
                    model.Release(random() % held);
                break;
            }
            ASSERT_TRUE(model.Consistent()) << "round " << round << " step " << step;
        }
        detached += model.Detached();
    }
    // The run reached what it is for: documents parsed, nodes moved, and
    // objects held past their tree.
    std::printf("%d of 10000 parsed, %d links, %d objects held detached\n", parsed, linked, detached);
    EXPECT_GT(parsed, 4000);
    EXPECT_GT(linked, 2000);
    EXPECT_GT(detached, 1000);
}

} // namespace

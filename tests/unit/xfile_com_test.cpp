// d3dxof's IDirectXFile objects over the reader: the DXFILEERR results of
// bad sources and bad calls, the addresses handed out (all below 2 GB),
// and the objects' lives whatever order the game releases them in.
#include "allocation_failure.h"
#include "common/MemoryAllocationDatabase.h"
#include "common/guids.h"
#include "common/logging.h"
#include "d3dxof/d3dxFile.h"
#include "d3dxof/directXFile.h"
#include "memory_test_support.h"
#include "test_support.h"
#include "xfile_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Readies the memory managers that every test here allocates through.
void XFileTest_Prepare()
{
    PrepareMemoryManagers();
}

namespace {

class XFileCom : public ::testing::Test {
protected:
    void SetUp() override { XFileTest_Prepare(); }

    // Standard templates come from the corpus; passing false leaves the file with none, so a test
    // can register its own.
    IDirectXFileQIN* NewFile(bool standardTemplates = true)
    {
        IDirectXFileQIN* file = nullptr;
        EXPECT_EQ(Qin_DirectXFileCreate(&file), S_OK);
        if (standardTemplates) {
            std::vector<char> templates = XFileTest_CorpusFile("templates.x");
            EXPECT_EQ(file->RegisterTemplates(templates.data(), DWORD(templates.size())), S_OK);
        }
        return file;
    }

    // The bytes are wrapped as a memory source; the const_cast only fits the field type of
    // DXFILELOADMEMORY.
    static HRESULT Load(IDirectXFileQIN* file, const std::vector<char>& bytes, IDirectXFileEnumObjectQIN** out)
    {
        DXFILELOADMEMORY memory{const_cast<char*>(bytes.data()), DWORD(bytes.size())};
        return file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, out);
    }

    // The d3dxof objects the runtime's accounting still counts as alive.
    static int LeakedReaderObjects(const ScopedDataFolder& data)
    {
        // Writes the allocation report into the log of data, which is scanned next.
        MADReport(QIN_LOG_INFO);
        int leaked = 0;
        // Counts lines that report a leak and name a D3DXFile or DirectXFile allocation, one line
        // per object still alive.
        for (const std::string& line : ReadLines(data.LogPath()))
            leaked += line.find("MAD REPORT: Leaked") != std::string::npos &&
                      (line.find("info: 'D3DXFile") != std::string::npos ||
                       line.find("info: 'DirectXFile") != std::string::npos);
        return leaked;
    }
};

// Addresses below 0x80000000, the 2 GB line these tests check.
bool Low(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer) < 0x80000000u;
}

TEST_F(XFileCom, BadSourcesAndBadCallsGiveTheirDXFileErrors)
{
    IDirectXFileQIN* file = NewFile();
    struct SourceCase {
        std::string bytes;
        HRESULT result;
    };
    // Each source is paired with the result it must give: versions 0304 and 0301, the zip and cmp
    // types, a float size of 0016, a cut-short header, a template with no GUID line and a short
    // binary body. The binary case passes its length of 22 because it contains a zero byte.
    const SourceCase sources[] = {
        {"xof 0304txt 0032", DXFILEERR_BADFILEVERSION},
        {"xof 0301txt 0032", DXFILEERR_BADFILEVERSION},
        {"xof 0302zip 0032", DXFILEERR_BADFILETYPE},
        {"xof 0302txt 0016", DXFILEERR_BADFILEFLOATSIZE},
        {"xof 0302cmp 0032", DXFILEERR_BADFILETYPE},
        {"xof 0302tx", DXFILEERR_BADFILETYPE},
        {"xof 0302txt 0032 template T { DWORD a; }", DXFILEERR_BADVALUE},
        {std::string("xof 0302bin 0032\x01\x00\xff\xff\xff\xff", 22), DXFILEERR_BADFILE},
    };
    for (const SourceCase& c : sources) {
        // A non-null sentinel, so each failed load must be seen to write null.
        IDirectXFileEnumObjectQIN* enumObject = reinterpret_cast<IDirectXFileEnumObjectQIN*>(1);
        EXPECT_EQ(Load(file, XFileTest_Bytes(c.bytes), &enumObject), c.result) << c.bytes;
        EXPECT_EQ(enumObject, nullptr);
    }
    IDirectXFileEnumObjectQIN* enumObject = nullptr;
    DXFILELOADMEMORY memory{nullptr, 0};
    EXPECT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMRESOURCE, &enumObject), DXFILEERR_BADVALUE);
    // 8 is not a load option the call accepts.
    EXPECT_EQ(file->CreateEnumObject(&memory, 8, &enumObject), DXFILEERR_BADVALUE);
    EXPECT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, nullptr), DXFILEERR_BADVALUE);
    void* save = nullptr;
    // CreateSaveObject is refused with DXFILEERR_BADOBJECT.
    EXPECT_EQ(file->CreateSaveObject("out.x", 0, &save), DXFILEERR_BADOBJECT);
    EXPECT_EQ(Qin_DirectXFileCreate(nullptr), DXFILEERR_BADVALUE);

    // Calls on what loads.
    const std::string text = "xof 0302txt 0032\n"
                             "Frame Frame1 { Frame Child { } }\n"
                             "Frame Frame2 { {Later} }\n"
                             "Unregistered Thing { 1; }\n"
                             "Header { 1; 2; 3; }\n"
                             "Frame Later { }\n";
    // Exactly three top-level objects come out of this text: objects[0] has one child, objects[1]
    // holds a minor of 2 and objects[2] is named Later. A lookup of Frame2 finds nothing.
    ASSERT_EQ(Load(file, XFileTest_Bytes(text), &enumObject), S_OK);
    IDirectXFileDataQIN* objects[3] = {};
    for (IDirectXFileDataQIN*& object : objects)
        ASSERT_EQ(enumObject->GetNextDataObject(&object), S_OK);
    IDirectXFileDataQIN* none = nullptr;
    // Past the end, each further call keeps answering NOMOREOBJECTS.
    EXPECT_EQ(enumObject->GetNextDataObject(&none), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(enumObject->GetNextDataObject(&none), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(enumObject->GetNextDataObject(nullptr), DXFILEERR_BADVALUE);

    char name[16] = {};
    DWORD size = sizeof name;
    EXPECT_EQ(objects[2]->GetName(name, &size), S_OK);
    EXPECT_STREQ(name, "Later");
    // "Later" needs 6 bytes with its terminator, so a size of 4 is refused, and a null buffer
    // reports the 6 bytes needed.
    size = 4;
    EXPECT_EQ(objects[2]->GetName(name, &size), DXFILEERR_BADVALUE);
    EXPECT_EQ(objects[2]->GetName(name, nullptr), DXFILEERR_BADVALUE);
    size = 0;
    EXPECT_EQ(objects[2]->GetName(nullptr, &size), S_OK);
    EXPECT_EQ(size, 6u);

    DWORD bytes = 0;
    void* data = nullptr;
    // minor is a 2-byte WORD that holds 2.
    EXPECT_EQ(objects[1]->GetData("minor", &bytes, &data), S_OK);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(*static_cast<WORD*>(data), 2);
    EXPECT_EQ(objects[1]->GetData("nothing", &bytes, &data), DXFILEERR_BADVALUE);
    EXPECT_EQ(objects[1]->GetData("minor", nullptr, &data), DXFILEERR_BADVALUE);

    IDirectXFileObjectQIN* child = nullptr;
    ASSERT_EQ(objects[0]->GetNextObject(&child), S_OK);
    IDirectXFileObjectQIN* past = nullptr;
    // Once the only child has been handed out, further calls answer NOMOREOBJECTS.
    EXPECT_EQ(objects[0]->GetNextObject(&past), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(objects[0]->GetNextObject(&past), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(objects[0]->GetNextObject(nullptr), DXFILEERR_BADVALUE);

    // The sentinel is cleared to null on E_NOINTERFACE.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(objects[0]->QueryInterface(&IID_IDirectXFileBinary, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(objects[0]->QueryInterface(&IID_IDirectXFileDataReference, &out), E_NOINTERFACE);
    // The same pointer comes back with a reference added, which is released below.
    EXPECT_EQ(objects[0]->QueryInterface(&IID_IDirectXFileObject, &out), S_OK);
    EXPECT_EQ(out, objects[0]);
    static_cast<IUnknownQIN*>(out)->Release();
    EXPECT_EQ(objects[0]->AddDataObject(nullptr), DXFILEERR_BADOBJECT);

    const GUID* type = nullptr;
    EXPECT_EQ(objects[1]->GetType(&type), S_OK);
    EXPECT_EQ(type->Data1, 0x3d82ab43u);
    IDirectXFileDataQIN* found = nullptr;
    // Name lookup reaches nested objects such as Child, and the returned reference is released at
    // once.
    EXPECT_EQ(enumObject->GetDataObjectByName("Child", &found), S_OK);
    found->Release();
    EXPECT_EQ(enumObject->GetDataObjectByName("Frame2", &found), DXFILEERR_NOTFOUND);

    // Every object handed out is released, with children before their parents and the enumerator
    // before the file.
    child->Release();
    for (IDirectXFileDataQIN* object : objects)
        object->Release();
    enumObject->Release();
    file->Release();
}

// Everything the game is handed lies below 2 GB: the objects, the member
// bytes, the strings they point to, the type GUID.
TEST_F(XFileCom, EverythingHandedOutLiesBelowTwoGigabytes)
{
    IDirectXFileQIN* file = NewFile();
    ASSERT_TRUE(Low(file));
    IDirectXFileEnumObjectQIN* enumObject = nullptr;
    ASSERT_EQ(Load(file, XFileTest_CorpusFile("model0_bin64.x"), &enumObject), S_OK);
    ASSERT_TRUE(Low(enumObject));
    std::vector<IDirectXFileDataQIN*> pending;
    // Top-level objects seed a stack. Each popped object is checked, queues its children and is
    // then released, so the whole tree is walked depth-first.
    for (IDirectXFileDataQIN* object = nullptr; enumObject->GetNextDataObject(&object) == S_OK;)
        pending.push_back(object);
    int strings = 0, objects = 0;
    while (!pending.empty()) {
        IDirectXFileDataQIN* object = pending.back();
        pending.pop_back();
        ++objects;
        EXPECT_TRUE(Low(object));
        const GUID* type = nullptr;
        ASSERT_EQ(object->GetType(&type), S_OK);
        EXPECT_TRUE(Low(type));
        DWORD size = 0;
        void* data = nullptr;
        // A null member name asks for the object's whole data, which may be absent.
        if (object->GetData(nullptr, &size, &data) == S_OK && data) {
            EXPECT_TRUE(Low(data));
        }
        for (const char* member : {"filename", "label", "note"}) {
            if (object->GetData(member, &size, &data) == S_OK) {
                // String members hold a char pointer, so both the slot and the text it points at
                // must be low.
                const char* text = *static_cast<const char* const*>(data);
                EXPECT_TRUE(Low(data) && Low(text));
                EXPECT_GT(std::strlen(text), 0u);
                ++strings;
            }
        }
        for (IDirectXFileObjectQIN* child = nullptr; object->GetNextObject(&child) == S_OK;)
            pending.push_back(static_cast<IDirectXFileDataQIN*>(child));
        object->Release();
    }
    // More than 20 objects and more than 3 strings show that the walk covered the model and not
    // just its top level.
    EXPECT_GT(objects, 20);
    EXPECT_GT(strings, 3);
    enumObject->Release();
    file->Release();
}

// Wrappers released in every order leave nothing alive, and an object a
// wrapper still holds stays readable after its tree and file are gone.
TEST_F(XFileCom, ReleasedInAnyOrderNothingIsLeft)
{
    enum class Order { ObjectsFirst, EnumFirst, FileFirst };
    // Each order releases the file, the enumerator and every object handed out, changing only
    // which goes first.
    for (Order order : {Order::ObjectsFirst, Order::EnumFirst, Order::FileFirst}) {
        // A fresh data folder per order, so each leak count reads only its own log.
        ScopedDataFolder data;
        IDirectXFileQIN* file = NewFile();
        IDirectXFileEnumObjectQIN* enumObject = nullptr;
        ASSERT_EQ(Load(file, XFileTest_CorpusFile("model1_txt32.x"), &enumObject), S_OK);
        std::vector<IUnknownQIN*> objects;
        IDirectXFileDataQIN* texture = nullptr;
        for (IDirectXFileDataQIN* object = nullptr; enumObject->GetNextDataObject(&object) == S_OK;) {
            objects.push_back(object);
            for (IDirectXFileObjectQIN* child = nullptr; object->GetNextObject(&child) == S_OK;) {
                objects.push_back(child);
                DWORD size = 0;
                void* bytes = nullptr;
                // The first child with a filename member gets an extra reference, which is kept
                // past all the other releases.
                if (!texture && static_cast<IDirectXFileDataQIN*>(child)->GetData("filename", &size, &bytes) == S_OK) {
                    texture = static_cast<IDirectXFileDataQIN*>(child);
                    texture->AddRef();
                }
            }
        }
        ASSERT_TRUE(texture);
        IDirectXFileDataQIN* byName = nullptr;
        // The by-name reference is released with the rest.
        ASSERT_EQ(enumObject->GetDataObjectByName("Mat_1", &byName), S_OK);
        objects.push_back(byName);
        auto releaseObjects = [&] {
            for (IUnknownQIN* object : objects)
                object->Release();
        };
        switch (order) {
        case Order::ObjectsFirst:
            releaseObjects();
            enumObject->Release();
            file->Release();
            break;
        case Order::EnumFirst:
            enumObject->Release();
            releaseObjects();
            file->Release();
            break;
        case Order::FileFirst:
            file->Release();
            enumObject->Release();
            releaseObjects();
            break;
        }
        DWORD size = 0;
        void* bytes = nullptr;
        // The texture is read after its tree, its enumerator and its file have all been released,
        // in every order.
        ASSERT_EQ(texture->GetData("filename", &size, &bytes), S_OK);
        // rfind at position 0 checks that the text starts with the prefix "textures\".
        EXPECT_EQ(std::string(*static_cast<const char* const*>(bytes)).rfind("textures\\", 0), 0u);
        texture->Release();
        // The texture held the last reference, and it has just been released.
        EXPECT_EQ(LeakedReaderObjects(data), 0);
    }
}

// A source the runtime has no memory to copy: the load and the template
// registration answer the interface's out-of-memory result (DXFILEERR_BADALLOC,
// E_OUTOFMEMORY for ID3DXFile), hand out nothing, register nothing and leave
// nothing alive; the same calls succeed once there is memory.
TEST_F(XFileCom, SourcesTheRuntimeCannotCopyAreRefusedAsOutOfMemory)
{
    // 1 MiB of padding makes both sources far larger than the 64 KiB limit.
    const std::string padding(1 << 20, ' ');
    const std::vector<char> templates = XFileTest_Bytes(
        "xof 0302txt 0032\ntemplate Big {\n<6A0C21F4-5B1E-4D3A-9C7E-2F81D04B6E11>\nDWORD value;\n}\n" + padding);
    const std::vector<char> model = XFileTest_Bytes("xof 0302txt 0032\nBig big { 7; }\n" + padding);
    constexpr std::size_t kLimit = 64 * 1024;

    ScopedDataFolder data;
    // No standard templates are registered, so Big is known only if this test registers it.
    IDirectXFileQIN* file = NewFile(false);
    IDirectXFileEnumObjectQIN* enumObject = reinterpret_cast<IDirectXFileEnumObjectQIN*>(1);
    HRESULT registered, loaded;
    {
        // The limit lasts only until the closing brace, so the calls after it have memory again.
        AllocationLimit limit(kLimit);
        registered = file->RegisterTemplates(const_cast<char*>(templates.data()), DWORD(templates.size()));
        loaded = Load(file, model, &enumObject);
    }
    EXPECT_EQ(registered, DXFILEERR_BADALLOC);
    EXPECT_EQ(loaded, DXFILEERR_BADALLOC);
    EXPECT_EQ(enumObject, nullptr);
    // Read as one the file does not know, the model's object is not Big.
    auto valueOfBig = [&] {
        IDirectXFileEnumObjectQIN* loadedModel = nullptr;
        DWORD value = 0;
        // Returns 0 if the load fails, if no object comes out or if value is not a 4-byte member.
        if (Load(file, model, &loadedModel) != S_OK)
            return value;
        IDirectXFileDataQIN* object = nullptr;
        DWORD size = 0;
        void* bytes = nullptr;
        if (loadedModel->GetNextDataObject(&object) == S_OK) {
            if (object->GetData("value", &size, &bytes) == S_OK && size == 4)
                value = *static_cast<DWORD*>(bytes);
            object->Release();
        }
        loadedModel->Release();
        return value;
    };
    // A 0 means the model was read without Big's layout.
    EXPECT_EQ(valueOfBig(), 0u) << "a refused registration registered its template";
    ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(templates.data()), DWORD(templates.size())), S_OK);
    // After a successful registration, the member reads back as 7.
    EXPECT_EQ(valueOfBig(), 7u);
    file->Release();

    ID3DXFileQIN* d3dx = nullptr;
    ASSERT_EQ(Qin_D3DXFileCreate(&d3dx), S_OK);
    // The ID3DXFile interface answers the same two cases with E_OUTOFMEMORY instead.
    D3DXF_FILELOADMEMORY memory{model.data(), model.size()};
    ID3DXFileEnumObjectQIN* d3dxEnum = reinterpret_cast<ID3DXFileEnumObjectQIN*>(1);
    {
        AllocationLimit limit(kLimit);
        registered = d3dx->RegisterTemplates(templates.data(), templates.size());
        loaded = d3dx->CreateEnumObject(&memory, D3DXF_FILELOAD_FROMMEMORY, &d3dxEnum);
    }
    EXPECT_EQ(registered, E_OUTOFMEMORY);
    EXPECT_EQ(loaded, E_OUTOFMEMORY);
    EXPECT_EQ(d3dxEnum, nullptr);
    ASSERT_EQ(d3dx->RegisterTemplates(templates.data(), templates.size()), S_OK);
    ASSERT_EQ(d3dx->CreateEnumObject(&memory, D3DXF_FILELOAD_FROMMEMORY, &d3dxEnum), S_OK);
    SIZE_T children = 0;
    // The model holds one top-level object, big.
    EXPECT_EQ(d3dxEnum->GetChildren(&children), S_OK);
    EXPECT_EQ(children, 1u);
    d3dxEnum->Release();
    d3dx->Release();
    // The leak count covers objects from both interfaces.
    EXPECT_EQ(LeakedReaderObjects(data), 0);
}

} // namespace

/*
 * Gives the game GLU by forwarding to the host's GLU, which Glu() fetches on each call. Quadrics,
 * tessellators and NURBS renderers live in gObjects under a handle that the game holds. Each call
 * on one looks up its host object by handle and kind, and marks it active for the calling thread
 * while the host runs. Registering a callback stores the game's function by kind in the object and
 * gives the host an adapter. When the host calls the adapter during an object call, the adapter
 * finds the game's function through the active object, copies any host arrays below 2 GB, and
 * calls the function stdcall.
 */
#include "glu32/glu32.h"

#include "common/comobject.h"
#include "common/logging.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

enum class GluKind { Quadric, Tessellator, Nurbs };

// Used only in log messages; a value outside the enum prints as "object".
const char* KindName(GluKind kind)
{
    switch (kind) {
    case GluKind::Quadric:
        return "quadric";
    case GluKind::Tessellator:
        return "tessellator";
    case GluKind::Nurbs:
        return "NURBS renderer";
    }
    return "object";
}

// A host object the game holds. The game's handle is a small block below
// 2 GB of our own, so that the host's address never reaches game code.
struct GluObject {
    // Checked on every lookup, so a tessellator's handle is refused by quadric and NURBS functions
    // and the reverse.
    GluKind kind;
    // The host's own object as a word; it is what the host functions receive in place of the
    // game's handle.
    GluWord host;
    // The game's callbacks by kind of callback.
    std::map<GluWord, GluWord> callbacks;
};

// Guards gObjects and also every object's callbacks map, which SetCallback writes and GameCallback
// reads from other threads.
std::mutex gObjectsLock;
// Keyed by the handle block's address. The unique_ptr keeps each GluObject at a fixed address when
// the map rehashes, so pointers from Find stay usable after its lock is released.
std::unordered_map<GluWord, std::unique_ptr<GluObject>> gObjects;

// The object a host call of this thread is working on: the callbacks the
// host makes during the call are that object's.
thread_local GluObject* tActive = nullptr;

// Sets tActive for one scope and restores the previous value, so a nested call on another object
// hands the outer one back afterwards.
class ActiveObject {
public:
    explicit ActiveObject(GluObject* object) : mPrevious(tActive) { tActive = object; }
    ~ActiveObject() { tActive = mPrevious; }
    ActiveObject(const ActiveObject&) = delete;
    ActiveObject& operator=(const ActiveObject&) = delete;

private:
    GluObject* mPrevious;
};

// Returns the object without holding the lock; a wrong kind is reported as "no such" just like an
// unknown handle.
GluObject* Find(GluWord handle, GluKind kind, const char* function)
{
    std::lock_guard<std::mutex> guard(gObjectsLock);
    auto found = gObjects.find(handle);
    if (found != gObjects.end() && found->second->kind == kind)
        return found->second.get();
    Qin_Log(QIN_LOG_WARNING, "%s(%#x): no such %s", function, handle, KindName(kind));
    return nullptr;
}

GluWord NewObject(GluKind kind, GluWord host)
{
    // A host failure of 0 becomes the game's 0 without allocating a handle.
    if (!host)
        return 0;
    // The live block's address serves as a key that no other object can share until TakeObject
    // frees it.
    void* handle = Com_Allocate(4, true);
    if (!handle) {
        Qin_Log(QIN_LOG_ERROR, "GLU: no memory for a %s's handle", KindName(kind));
        return 0;
    }
    GluWord key = GluWord(reinterpret_cast<std::uintptr_t>(handle));
    std::lock_guard<std::mutex> guard(gObjectsLock);
    gObjects[key] = std::make_unique<GluObject>(GluObject{kind, host, {}});
    return key;
}

// The host object of a handle, taken out of the table; 0 for none.
GluWord TakeObject(GluWord handle, GluKind kind, const char* function)
{
    // The entry is moved out and erased under the lock before the handle block is freed, so its
    // address can't be reused by NewObject while it is still a key.
    std::unique_ptr<GluObject> object;
    {
        std::lock_guard<std::mutex> guard(gObjectsLock);
        auto found = gObjects.find(handle);
        if (found == gObjects.end() || found->second->kind != kind) {
            Qin_Log(QIN_LOG_WARNING, "%s(%#x): no such %s", function, handle, KindName(kind));
            return 0;
        }
        object = std::move(found->second);
        gObjects.erase(found);
    }
    // The freed handle is the caller's to stop using; only the host value survives for the host's
    // own delete.
    Com_Free(reinterpret_cast<void*>(std::uintptr_t(handle)));
    return object->host;
}

GluWord GameCallback(GluWord which)
{
    // 0 when no wrapped call is running on this thread, or when the game has no function for this
    // kind.
    GluObject* object = tActive;
    if (!object)
        return 0;
    std::lock_guard<std::mutex> guard(gObjectsLock);
    auto found = object->callbacks.find(which);
    return found == object->callbacks.end() ? 0 : found->second;
}

// The GLboolean of an edge-flag callback: the slot's low byte.
template <GluWord Which>
constexpr GluWord Argument(int index, GluWord value)
{
    // Only the first argument of the two edge-flag kinds is masked, keeping its low byte, so a
    // slot of 0x12345601 reaches the game as 1. Every other argument passes unchanged.
    constexpr bool edgeFlag = Which == 100104 || Which == 100110;
    return edgeFlag && index == 0 ? (value & 0xFF) : value;
}

// The host calls these in its convention; each calls the game's callback of
// its kind, stdcall, with the same arguments.
template <GluWord Which>
void Call0()
{
    // No game function means the host's callback does nothing.
    if (GluWord game = GameCallback(Which))
        reinterpret_cast<void(__attribute__((stdcall)) *)()>(game)();
}

template <GluWord Which>
void Call1(GluWord a)
{
    if (GluWord game = GameCallback(Which))
        reinterpret_cast<void(__attribute__((stdcall)) *)(GluWord)>(game)(Argument<Which>(0, a));
}

template <GluWord Which>
void Call2(GluWord a, GluWord b)
{
    if (GluWord game = GameCallback(Which))
        reinterpret_cast<void(__attribute__((stdcall)) *)(GluWord, GluWord)>(game)(Argument<Which>(0, a), b);
}

// What a callback hands the game must lie below 2 GB, and the host's
// arrays do not: they are copied into a block of the game's memory, one
// per thread, kept for the thread's next callback (a callback made while
// another runs on the same thread gets a block of its own).
class LowScratch {
public:
    // Enough for the combine layout below, which ends at offset 56 plus one word, and for any
    // NURBS array of four floats.
    static constexpr size_t kBytes = 64;

    LowScratch()
    {
        // The outermost callback on a thread reuses one block, made on first need and freed at
        // thread exit by ThreadBlock. A deeper one allocates its own block so that the outer
        // call's copies stay intact.
        if (tDepth++ == 0) {
            if (!tBlock.block)
                tBlock.block = static_cast<unsigned char*>(Com_Allocate(kBytes, false));
            mBlock = tBlock.block;
        } else {
            mBlock = static_cast<unsigned char*>(Com_Allocate(kBytes, false));
            mOwn = true;
        }
        // A null block makes every caller skip the game's callback.
        if (!mBlock)
            Qin_Log(QIN_LOG_ERROR, "GLU: no memory below 2 GB for a callback's arguments: the callback is skipped");
    }
    ~LowScratch()
    {
        // Decremented even when allocation failed, so the depth count matches the constructions.
        --tDepth;
        if (mOwn && mBlock)
            Com_Free(mBlock);
    }
    LowScratch(const LowScratch&) = delete;
    LowScratch& operator=(const LowScratch&) = delete;

    unsigned char* Block() const { return mBlock; }
    // `bytes` copied from the host's `from` to `offset` in the block; its
    // address there.
    GluWord Copy(size_t offset, GluWord from, size_t bytes) const
    {
        // The caller chooses offsets so that `offset` + `bytes` stays within kBytes.
        std::memcpy(mBlock + offset, reinterpret_cast<const void*>(std::uintptr_t(from)), bytes);
        return GluWord(reinterpret_cast<std::uintptr_t>(mBlock + offset));
    }

private:
    // Frees the thread's shared block when the thread ends.
    struct ThreadBlock {
        unsigned char* block = nullptr;
        ~ThreadBlock()
        {
            if (block)
                Com_Free(block);
        }
    };
    static thread_local ThreadBlock tBlock;
    static thread_local int tDepth;
    unsigned char* mBlock = nullptr;
    bool mOwn = false;
};

thread_local LowScratch::ThreadBlock LowScratch::tBlock;
thread_local int LowScratch::tDepth = 0;

// The tessellator's combine callback: the new vertex's coordinates (three
// doubles), the four vertices' data and weights, and where the game's new
// vertex data goes, which is handed back to the host after the call.
template <GluWord Which>
void CallCombine(GluWord coords, GluWord data, GluWord weights, GluWord out, GluWord polygon)
{
    GluWord game = GameCallback(Which);
    if (!game)
        return;
    // Layout in the block: coordinates at 0 (24 bytes), the four data words at 24, the four float
    // weights at 40, and the out slot at 56.
    LowScratch scratch;
    if (!scratch.Block())
        return;
    GluWord lowCoords = scratch.Copy(0, coords, 3 * sizeof(double));
    GluWord lowData = scratch.Copy(24, data, 4 * sizeof(GluWord));
    GluWord lowWeights = scratch.Copy(40, weights, 4 * sizeof(float));
    GluWord* lowOut = reinterpret_cast<GluWord*>(scratch.Block() + 56);
    *lowOut = *reinterpret_cast<const GluWord*>(std::uintptr_t(out));
    GluWord outAddress = GluWord(reinterpret_cast<std::uintptr_t>(lowOut));
    // 100111 takes the polygon data as a fifth argument; the other combine kind takes four.
    if (Which == 100111)
        reinterpret_cast<void(__attribute__((stdcall)) *)(GluWord, GluWord, GluWord, GluWord, GluWord)>(game)(
            lowCoords, lowData, lowWeights, outAddress, polygon);
    else
        reinterpret_cast<void(__attribute__((stdcall)) *)(GluWord, GluWord, GluWord, GluWord)>(game)(
            lowCoords, lowData, lowWeights, outAddress);
    *reinterpret_cast<GluWord*>(std::uintptr_t(out)) = *lowOut;
}

// Gives the host an adapter with its four-argument shape; the polygon argument is passed as 0 and
// is not used.
template <GluWord Which>
void CallCombine4(GluWord coords, GluWord data, GluWord weights, GluWord out)
{
    CallCombine<Which>(coords, data, weights, out, 0);
}

template <GluWord Which>
void CallCombine5(GluWord coords, GluWord data, GluWord weights, GluWord out, GluWord polygon)
{
    CallCombine<Which>(coords, data, weights, out, polygon);
}

// The floats a NURBS callback's array holds: a vertex (up to four
// coordinates), a normal (three), a colour (four), a texture coordinate
// (up to four); the host's arrays have room for as many.
constexpr size_t NurbsFloats(GluWord which)
{
    // 100166 and 100172, the normal forms by Adapter's ordering, copy 3 floats; the others copy 4.
    return which == 100166 || which == 100172 ? 3 : 4;
}

// A NURBS callback with an array (and, for the second form, the
// renderer's data): the array reaches the game as a copy below 2 GB.
template <GluWord Which>
void CallNurbsArray1(GluWord array)
{
    GluWord game = GameCallback(Which);
    if (!game)
        return;
    LowScratch scratch;
    if (!scratch.Block())
        return;
    // A null array reaches the game as null instead of a copy.
    GluWord low = array ? scratch.Copy(0, array, NurbsFloats(Which) * sizeof(float)) : 0;
    reinterpret_cast<void(__attribute__((stdcall)) *)(GluWord)>(game)(low);
}

template <GluWord Which>
void CallNurbsArray2(GluWord array, GluWord data)
{
    GluWord game = GameCallback(Which);
    if (!game)
        return;
    LowScratch scratch;
    if (!scratch.Block())
        return;
    GluWord low = array ? scratch.Copy(0, array, NurbsFloats(Which) * sizeof(float)) : 0;
    // `data` passes unchanged, being the value the game gave gluNurbsCallbackData.
    reinterpret_cast<void(__attribute__((stdcall)) *)(GluWord, GluWord)>(game)(low, data);
}

template <typename Function>
GluWord Address(Function function)
{
    return GluWord(reinterpret_cast<std::uintptr_t>(function));
}

// The adapter for a kind of callback of a kind of object; 0 for a kind the
// object does not have (the host then reports the bad enumerant itself).
GluWord Adapter(GluKind kind, GluWord which)
{
    // The error callback is taken for every kind, including quadrics, which get no other kind.
    constexpr GluWord kError = 100103;
    if (which == kError)
        return Address(&Call1<kError>);
    if (kind == GluKind::Tessellator) {
        switch (which) {
        case 100100: return Address(&Call1<100100>); // begin (type)
        case 100101: return Address(&Call1<100101>); // vertex (data)
        case 100102: return Address(&Call0<100102>); // end
        case 100104: return Address(&Call1<100104>); // edge flag
        case 100105: return Address(&CallCombine4<100105>); // combine
        case 100106: return Address(&Call2<100106>); // the same with the polygon's data
        case 100107: return Address(&Call2<100107>);
        case 100108: return Address(&Call1<100108>);
        case 100109: return Address(&Call2<100109>);
        case 100110: return Address(&Call2<100110>);
        case 100111: return Address(&CallCombine5<100111>);
        }
    } else if (kind == GluKind::Nurbs) {
        switch (which) {
        case 100164: return Address(&Call1<100164>); // begin (type)
        case 100165: return Address(&CallNurbsArray1<100165>); // vertex, normal, colour, texture coordinate
        case 100166: return Address(&CallNurbsArray1<100166>);
        case 100167: return Address(&CallNurbsArray1<100167>);
        case 100168: return Address(&CallNurbsArray1<100168>);
        case 100169: return Address(&Call0<100169>); // end
        case 100170: return Address(&Call2<100170>); // the same with the renderer's data
        case 100171: return Address(&CallNurbsArray2<100171>);
        case 100172: return Address(&CallNurbsArray2<100172>);
        case 100173: return Address(&CallNurbsArray2<100173>);
        case 100174: return Address(&CallNurbsArray2<100174>);
        case 100175: return Address(&Call1<100175>);
        }
    }
    return 0;
}

// The host call runs with the object active, so any callback the host makes while registering goes
// to this object.
void SetCallback(GluKind kind, GluWord handle, GluWord which, GluWord game, const char* function,
                 void (*host)(GluWord, GluWord, GluWord))
{
    GluObject* object = Find(handle, kind, function);
    if (!object)
        return;
    GluWord adapter = Adapter(kind, which);
    {
        std::lock_guard<std::mutex> guard(gObjectsLock);
        // A null game function, or a kind with no adapter, erases any earlier entry instead of
        // storing one.
        if (game && adapter)
            object->callbacks[which] = game;
        else
            object->callbacks.erase(which);
    }
    ActiveObject active(object);
    // The host gets 0 when the game's function is null, and otherwise the adapter. The adapter is
    // 0 for an unknown kind, which leaves the host to report it.
    host(object->host, which, game ? adapter : 0);
}

// Strings the host hands out, copied below 2 GB once each.
const char* LowCopy(GluWord hostText)
{
    // Null in gives null out.
    if (!hostText)
        return nullptr;
    static std::mutex lock;
    static std::unordered_map<GluWord, const char*> copies;
    std::lock_guard<std::mutex> guard(lock);
    // Keyed by the host's address; a copy is made on the first request and returned for every
    // later one. A failed allocation leaves the entry null, so the next call tries again.
    const char*& copy = copies[hostText];
    if (!copy) {
        const char* text = reinterpret_cast<const char*>(std::uintptr_t(hostText));
        size_t size = std::strlen(text) + 1;
        if (char* block = static_cast<char*>(Com_Allocate(size, false))) {
            std::memcpy(block, text, size);
            copy = block;
        }
    }
    return copy;
}

// Logs on every call made while the host has no GLU.
const host::Glu* Glu(const char* function)
{
    const host::Glu* glu = host::Glu::Get();
    if (!glu)
        Qin_Log(QIN_LOG_ERROR, "%s: the host has no GLU", function);
    return glu;
}

} // namespace

// Functions without objects: straight to the host.
#define QIN_GLU_PLAIN(X)                                                                                         \
    X(GluWord, gluBuild1DMipmapLevels,                                                                          \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord format, GluWord type, GluWord level,      \
       GluWord base, GluWord max, GluWord data),                                                                \
      (target, internalFormat, width, format, type, level, base, max, data))                                    \
    X(GluWord, gluBuild1DMipmaps,                                                                               \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord format, GluWord type, GluWord data),      \
      (target, internalFormat, width, format, type, data))                                                      \
    X(GluWord, gluBuild2DMipmapLevels,                                                                          \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord format, GluWord type,     \
       GluWord level, GluWord base, GluWord max, GluWord data),                                                 \
      (target, internalFormat, width, height, format, type, level, base, max, data))                            \
    X(GluWord, gluBuild2DMipmaps,                                                                               \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord format, GluWord type,     \
       GluWord data),                                                                                           \
      (target, internalFormat, width, height, format, type, data))                                              \
    X(GluWord, gluBuild3DMipmapLevels,                                                                          \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord depth, GluWord format,    \
       GluWord type, GluWord level, GluWord base, GluWord max, GluWord data),                                   \
      (target, internalFormat, width, height, depth, format, type, level, base, max, data))                     \
    X(GluWord, gluBuild3DMipmaps,                                                                               \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord depth, GluWord format,    \
       GluWord type, GluWord data),                                                                             \
      (target, internalFormat, width, height, depth, format, type, data))                                       \
    X(GluWord, gluScaleImage,                                                                                   \
      (GluWord format, GluWord widthIn, GluWord heightIn, GluWord typeIn, GluWord dataIn, GluWord widthOut,     \
       GluWord heightOut, GluWord typeOut, GluWord dataOut),                                                    \
      (format, widthIn, heightIn, typeIn, dataIn, widthOut, heightOut, typeOut, dataOut))                       \
    X(void, gluLookAt,                                                                                          \
      (GluDouble eyeX, GluDouble eyeY, GluDouble eyeZ, GluDouble centerX, GluDouble centerY, GluDouble centerZ, \
       GluDouble upX, GluDouble upY, GluDouble upZ),                                                            \
      (eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ))                                             \
    X(void, gluOrtho2D, (GluDouble left, GluDouble right, GluDouble bottom, GluDouble top),                     \
      (left, right, bottom, top))                                                                               \
    X(void, gluPerspective, (GluDouble fovy, GluDouble aspect, GluDouble zNear, GluDouble zFar),                \
      (fovy, aspect, zNear, zFar))                                                                              \
    X(void, gluPickMatrix, (GluDouble x, GluDouble y, GluDouble width, GluDouble height, GluWord viewport),     \
      (x, y, width, height, viewport))                                                                          \
    X(GluWord, gluProject,                                                                                      \
      (GluDouble objX, GluDouble objY, GluDouble objZ, GluWord model, GluWord projection, GluWord viewport,     \
       GluWord winX, GluWord winY, GluWord winZ),                                                               \
      (objX, objY, objZ, model, projection, viewport, winX, winY, winZ))                                        \
    X(GluWord, gluUnProject,                                                                                    \
      (GluDouble winX, GluDouble winY, GluDouble winZ, GluWord model, GluWord projection, GluWord viewport,     \
       GluWord objX, GluWord objY, GluWord objZ),                                                               \
      (winX, winY, winZ, model, projection, viewport, objX, objY, objZ))                                        \
    X(GluWord, gluUnProject4,                                                                                   \
      (GluDouble winX, GluDouble winY, GluDouble winZ, GluDouble clipW, GluWord model, GluWord projection,     \
       GluWord viewport, GluDouble nearValue, GluDouble farValue, GluWord objX, GluWord objY, GluWord objZ,     \
       GluWord objW),                                                                                           \
      (winX, winY, winZ, clipW, model, projection, viewport, nearValue, farValue, objX, objY, objZ, objW))

// `result()` gives 0 for the word results, and nothing for void ones, when the host has no GLU.
#define QIN_DEFINE_GLU_PLAIN(result, name, parameters, arguments)                                                \
    result WINAPI Qin_##name parameters                                                                          \
    {                                                                                                            \
        const host::Glu* glu = Glu(#name);                                                                       \
        if (!glu)                                                                                                \
            return result();                                                                                     \
        return glu->name arguments;                                                                              \
    }
// Each plain function is defined here as Qin_ followed by its GLU name.
QIN_GLU_PLAIN(QIN_DEFINE_GLU_PLAIN)
#undef QIN_DEFINE_GLU_PLAIN

// Functions on one of the game's objects, its first argument: the host
// gets its own object, and any callback during the call is that object's.
#define QIN_GLU_ON_OBJECT(X)                                                                                     \
    X(gluCylinder, Quadric,                                                                                     \
      (GluWord object, GluDouble base, GluDouble top, GluDouble height, GluWord slices, GluWord stacks),        \
      (self, base, top, height, slices, stacks))                                                                \
    X(gluDisk, Quadric, (GluWord object, GluDouble inner, GluDouble outer, GluWord slices, GluWord loops),      \
      (self, inner, outer, slices, loops))                                                                      \
    X(gluPartialDisk, Quadric,                                                                                  \
      (GluWord object, GluDouble inner, GluDouble outer, GluWord slices, GluWord loops, GluDouble start,        \
       GluDouble sweep),                                                                                        \
      (self, inner, outer, slices, loops, start, sweep))                                                        \
    X(gluQuadricDrawStyle, Quadric, (GluWord object, GluWord style), (self, style))                             \
    X(gluQuadricNormals, Quadric, (GluWord object, GluWord normals), (self, normals))                           \
    X(gluQuadricOrientation, Quadric, (GluWord object, GluWord orientation), (self, orientation))               \
    X(gluSphere, Quadric, (GluWord object, GluDouble radius, GluWord slices, GluWord stacks),                   \
      (self, radius, slices, stacks))                                                                           \
    X(gluBeginPolygon, Tessellator, (GluWord object), (self))                                                   \
    X(gluEndPolygon, Tessellator, (GluWord object), (self))                                                     \
    X(gluGetTessProperty, Tessellator, (GluWord object, GluWord which, GluWord data), (self, which, data))      \
    X(gluNextContour, Tessellator, (GluWord object, GluWord type), (self, type))                                \
    X(gluTessBeginContour, Tessellator, (GluWord object), (self))                                               \
    X(gluTessBeginPolygon, Tessellator, (GluWord object, GluWord data), (self, data))                           \
    X(gluTessEndContour, Tessellator, (GluWord object), (self))                                                 \
    X(gluTessEndPolygon, Tessellator, (GluWord object), (self))                                                 \
    X(gluTessNormal, Tessellator, (GluWord object, GluDouble x, GluDouble y, GluDouble z), (self, x, y, z))     \
    X(gluTessProperty, Tessellator, (GluWord object, GluWord which, GluDouble value), (self, which, value))     \
    X(gluTessVertex, Tessellator, (GluWord object, GluWord location, GluWord data), (self, location, data))     \
    X(gluBeginCurve, Nurbs, (GluWord object), (self))                                                           \
    X(gluBeginSurface, Nurbs, (GluWord object), (self))                                                         \
    X(gluBeginTrim, Nurbs, (GluWord object), (self))                                                            \
    X(gluEndCurve, Nurbs, (GluWord object), (self))                                                             \
    X(gluEndSurface, Nurbs, (GluWord object), (self))                                                           \
    X(gluEndTrim, Nurbs, (GluWord object), (self))                                                              \
    X(gluGetNurbsProperty, Nurbs, (GluWord object, GluWord property, GluWord data), (self, property, data))     \
    X(gluLoadSamplingMatrices, Nurbs, (GluWord object, GluWord model, GluWord perspective, GluWord view),       \
      (self, model, perspective, view))                                                                         \
    X(gluNurbsCallbackData, Nurbs, (GluWord object, GluWord data), (self, data))                                \
    X(gluNurbsCallbackDataEXT, Nurbs, (GluWord object, GluWord data), (self, data))                             \
    X(gluNurbsCurve, Nurbs,                                                                                     \
      (GluWord object, GluWord knotCount, GluWord knots, GluWord stride, GluWord control, GluWord order,        \
       GluWord type),                                                                                           \
      (self, knotCount, knots, stride, control, order, type))                                                   \
    X(gluNurbsProperty, Nurbs, (GluWord object, GluWord property, GluWord value), (self, property, value))      \
    X(gluNurbsSurface, Nurbs,                                                                                   \
      (GluWord object, GluWord sKnotCount, GluWord sKnots, GluWord tKnotCount, GluWord tKnots, GluWord sStride, \
       GluWord tStride, GluWord control, GluWord sOrder, GluWord tOrder, GluWord type),                         \
      (self, sKnotCount, sKnots, tKnotCount, tKnots, sStride, tStride, control, sOrder, tOrder, type))          \
    X(gluPwlCurve, Nurbs, (GluWord object, GluWord count, GluWord data, GluWord stride, GluWord type),          \
      (self, count, data, stride, type))

#define QIN_DEFINE_GLU_ON_OBJECT(name, kind, parameters, arguments)                                              \
    void WINAPI Qin_##name parameters                                                                            \
    {                                                                                                            \
        const host::Glu* glu = Glu(#name);                                                                       \
        GluObject* found = glu ? Find(object, GluKind::kind, #name) : nullptr;                                   \
        if (!found)                                                                                              \
            return;                                                                                              \
        GluWord self = found->host;                                                                              \
        ActiveObject active(found);                                                                              \
        glu->name arguments;                                                                                     \
    }
QIN_GLU_ON_OBJECT(QIN_DEFINE_GLU_ON_OBJECT)
#undef QIN_DEFINE_GLU_ON_OBJECT

GluWord WINAPI Qin_gluNewQuadric()
{
    // A host failure, or a failed handle allocation, gives the game 0.
    const host::Glu* glu = Glu("gluNewQuadric");
    return glu ? NewObject(GluKind::Quadric, glu->gluNewQuadric()) : 0;
}

GluWord WINAPI Qin_gluNewTess()
{
    const host::Glu* glu = Glu("gluNewTess");
    return glu ? NewObject(GluKind::Tessellator, glu->gluNewTess()) : 0;
}

GluWord WINAPI Qin_gluNewNurbsRenderer()
{
    const host::Glu* glu = Glu("gluNewNurbsRenderer");
    return glu ? NewObject(GluKind::Nurbs, glu->gluNewNurbsRenderer()) : 0;
}

void WINAPI Qin_gluDeleteQuadric(GluWord object)
{
    const host::Glu* glu = Glu("gluDeleteQuadric");
    // The handle is removed and freed before the host deletes its object. An unknown or
    // already-deleted handle is logged, and nothing is deleted.
    if (GluWord self = glu ? TakeObject(object, GluKind::Quadric, "gluDeleteQuadric") : 0)
        glu->gluDeleteQuadric(self);
}

void WINAPI Qin_gluDeleteTess(GluWord object)
{
    const host::Glu* glu = Glu("gluDeleteTess");
    if (GluWord self = glu ? TakeObject(object, GluKind::Tessellator, "gluDeleteTess") : 0)
        glu->gluDeleteTess(self);
}

void WINAPI Qin_gluDeleteNurbsRenderer(GluWord object)
{
    const host::Glu* glu = Glu("gluDeleteNurbsRenderer");
    if (GluWord self = glu ? TakeObject(object, GluKind::Nurbs, "gluDeleteNurbsRenderer") : 0)
        glu->gluDeleteNurbsRenderer(self);
}

void WINAPI Qin_gluQuadricCallback(GluWord object, GluWord which, GluWord callback)
{
    // SetCallback looks up the quadric and routes its callbacks.
    if (const host::Glu* glu = Glu("gluQuadricCallback"))
        SetCallback(GluKind::Quadric, object, which, callback, "gluQuadricCallback", glu->gluQuadricCallback);
}

void WINAPI Qin_gluTessCallback(GluWord object, GluWord which, GluWord callback)
{
    if (const host::Glu* glu = Glu("gluTessCallback"))
        SetCallback(GluKind::Tessellator, object, which, callback, "gluTessCallback", glu->gluTessCallback);
}

void WINAPI Qin_gluNurbsCallback(GluWord object, GluWord which, GluWord callback)
{
    if (const host::Glu* glu = Glu("gluNurbsCallback"))
        SetCallback(GluKind::Nurbs, object, which, callback, "gluNurbsCallback", glu->gluNurbsCallback);
}

void WINAPI Qin_gluQuadricTexture(GluWord object, GluWord texture)
{
    // Written out by hand for the masking below: the GLboolean keeps its low byte, so 0x100
    // reaches the host as 0.
    const host::Glu* glu = Glu("gluQuadricTexture");
    GluObject* found = glu ? Find(object, GluKind::Quadric, "gluQuadricTexture") : nullptr;
    if (found)
        glu->gluQuadricTexture(found->host, texture & 0xFF);
}

GluWord WINAPI Qin_gluCheckExtension(GluWord name, GluWord string)
{
    // Both strings are passed to the host as the game's words.
    const host::Glu* glu = Glu("gluCheckExtension");
    return glu ? GluWord(glu->gluCheckExtension(name, string)) : 0;
}

GluWord WINAPI Qin_gluErrorString(GluWord error)
{
    const host::Glu* glu = Glu("gluErrorString");
    // The host's string is returned as its copy below 2 GB; a null from the host gives 0.
    return glu ? GluWord(reinterpret_cast<std::uintptr_t>(LowCopy(glu->gluErrorString(error)))) : 0;
}

GluWord WINAPI Qin_gluGetString(GluWord name)
{
    const host::Glu* glu = Glu("gluGetString");
    // Like gluErrorString, each distinct host string is copied once and kept.
    return glu ? GluWord(reinterpret_cast<std::uintptr_t>(LowCopy(glu->gluGetString(name)))) : 0;
}

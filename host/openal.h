// The system's OpenAL (OpenAL Soft), loaded by soname on first use. Its
// types travel as the plain C types they are on i386 (ALboolean a byte,
// ALenum, ALint and ALsizei ints, ALuint unsigned, ALfloat float); devices
// and contexts are the library's own opaque pointers, above 2 GB.
#pragma once

// Every entry point the runtime hands on: (result, name, parameters, the
// same as arguments).
#define QIN_OPENAL_ENTRY_POINTS(X)                                                                               \
    X(void, alGenSources, (int n, unsigned* names), (n, names))                                                  \
    X(void, alDeleteSources, (int n, const unsigned* names), (n, names))                                         \
    X(unsigned char, alIsSource, (unsigned name), (name))                                                        \
    X(void, alSourcei, (unsigned name, int parameter, int value), (name, parameter, value))                      \
    X(void, alSourcef, (unsigned name, int parameter, float value), (name, parameter, value))                    \
    X(void, alSource3i, (unsigned name, int parameter, int a, int b, int c), (name, parameter, a, b, c))         \
    X(void, alSource3f, (unsigned name, int parameter, float a, float b, float c), (name, parameter, a, b, c))   \
    X(void, alSourcefv, (unsigned name, int parameter, const float* values), (name, parameter, values))          \
    X(void, alGetSourcei, (unsigned name, int parameter, int* value), (name, parameter, value))                  \
    X(void, alGetSourceiv, (unsigned name, int parameter, int* values), (name, parameter, values))               \
    X(void, alGetSourcef, (unsigned name, int parameter, float* value), (name, parameter, value))                \
    X(void, alGetSourcefv, (unsigned name, int parameter, float* values), (name, parameter, values))             \
    X(void, alSourcePlay, (unsigned name), (name))                                                               \
    X(void, alSourcePause, (unsigned name), (name))                                                              \
    X(void, alSourceStop, (unsigned name), (name))                                                               \
    X(void, alSourceRewind, (unsigned name), (name))                                                             \
    X(void, alSourceQueueBuffers, (unsigned name, int n, const unsigned* buffers), (name, n, buffers))           \
    X(void, alSourceUnqueueBuffers, (unsigned name, int n, unsigned* buffers), (name, n, buffers))               \
    X(void, alGenBuffers, (int n, unsigned* names), (n, names))                                                  \
    X(void, alDeleteBuffers, (int n, const unsigned* names), (n, names))                                         \
    X(unsigned char, alIsBuffer, (unsigned name), (name))                                                        \
    X(void, alBufferData, (unsigned name, int format, const void* data, int size, int frequency),               \
      (name, format, data, size, frequency))                                                                     \
    X(void, alGetBufferi, (unsigned name, int parameter, int* value), (name, parameter, value))                  \
    X(void, alListenerf, (int parameter, float value), (parameter, value))                                       \
    X(void, alListener3f, (int parameter, float a, float b, float c), (parameter, a, b, c))                      \
    X(void, alListenerfv, (int parameter, const float* values), (parameter, values))                             \
    X(void, alGetListenerf, (int parameter, float* value), (parameter, value))                                   \
    X(void, alDistanceModel, (int model), (model))                                                               \
    X(void, alSpeedOfSound, (float speed), (speed))                                                              \
    X(void, alDopplerFactor, (float factor), (factor))                                                           \
    X(void, alDopplerVelocity, (float velocity), (velocity))                                                     \
    X(int, alGetError, (), ())

// Entry points the runtime answers itself but calls on the library: the
// strings it copies below 2 GB, the names it checks, and everything that
// gives or takes a device or a context, whose handles it maps.
#define QIN_OPENAL_OWN_ENTRY_POINTS(X)                                                                           \
    X(void*, alcOpenDevice, (const char* name), (name))                                                          \
    X(unsigned char, alcCloseDevice, (void* device), (device))                                                   \
    X(void*, alcCreateContext, (void* device, const int* attributes), (device, attributes))                      \
    X(void, alcDestroyContext, (void* context), (context))                                                       \
    X(unsigned char, alcMakeContextCurrent, (void* context), (context))                                          \
    X(void*, alcGetCurrentContext, (), ())                                                                       \
    X(void*, alcGetContextsDevice, (void* context), (context))                                                   \
    X(void, alcGetIntegerv, (void* device, int parameter, int size, int* values), (device, parameter, size, values)) \
    X(int, alcGetError, (void* device), (device))                                                                \
    X(void*, alcCaptureOpenDevice, (const char* name, unsigned frequency, int format, int samples),             \
      (name, frequency, format, samples))                                                                        \
    X(unsigned char, alcCaptureCloseDevice, (void* device), (device))                                            \
    X(void, alcCaptureStart, (void* device), (device))                                                           \
    X(void, alcCaptureStop, (void* device), (device))                                                            \
    X(void, alcCaptureSamples, (void* device, void* buffer, int samples), (device, buffer, samples))             \
    X(const char*, alGetString, (int parameter), (parameter))                                                    \
    X(const char*, alcGetString, (void* device, int parameter), (device, parameter))                             \
    X(unsigned char, alIsExtensionPresent, (const char* name), (name))                                           \
    X(unsigned char, alcIsExtensionPresent, (void* device, const char* name), (device, name))                    \
    X(void*, alGetProcAddress, (const char* name), (name))

namespace host {

// A table with one function pointer per entry point of both lists, each named as the OpenAL
// function it points to and null until Load fills it. Callers reach it only through Get and call
// through it directly, for example table->alSourcePlay(name). The member types are the plain C
// types of the lists, so a call passes arguments exactly as the list spells them, with devices and
// contexts as void pointers. A table Get hands out is never changed afterwards, which is why Get
// returns it as const and why every pointer in it is known to be non-null.
struct OpenAL {
// Each X(result, name, parameters, arguments) becomes one pointer member, result(*name) parameters
// = nullptr; X(void, alSourcePlay, (unsigned name), (name)) thus becomes void
// (*alSourcePlay)(unsigned name) = nullptr. The arguments column goes unused in this expansion.
// The lookup in openal.cpp casts each dlsym result with the same result(*) parameters, so a list
// entry fixes both the member and its cast, and the two can never disagree. Adding a name that the
// loaded library does not export makes Load refuse the whole library, since every entry point must
// resolve for Get to answer anything but null.
#define QIN_OPENAL_POINTER(result, name, parameters, arguments) result(*name) parameters = nullptr;
    // Both lists expand into the one struct, the handed-on entry points first and then the
    // runtime's own, in list order; the struct makes no difference between the two groups. The
    // same two lists, in the same order, drive the lookup in Load, which resolves every member of
    // both groups and refuses the library if any one is missing. An entry point must therefore
    // appear in exactly one list: one named in both would declare the same member twice here and
    // fail to compile, while one named in neither has no member and is never looked up.
    QIN_OPENAL_ENTRY_POINTS(QIN_OPENAL_POINTER)
    QIN_OPENAL_OWN_ENTRY_POINTS(QIN_OPENAL_POINTER)
#undef QIN_OPENAL_POINTER

    // The loaded library's entry points, or null (once, with a log line on
    // standard error) when it or one of them is missing.
    static const OpenAL* Get();
};

} // namespace host

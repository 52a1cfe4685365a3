// The OpenGL utility library (Mesa's GLU), loaded by soname on first use.
// Its calls draw through the OpenGL context current on the calling thread.
// Arguments travel in the slots the i386 convention gives them, as
// integers: GluWord for every 32-bit value (integers, enums, floats,
// pointers, the library's objects and callbacks), GluDouble for the bits of
// a GLdouble. Results are 32-bit, the GLboolean of gluCheckExtension a
// byte. The library calls its callbacks in the host's own convention.
#pragma once

#include <cstdint>

namespace host {

using GluWord = std::uint32_t;
using GluDouble = std::uint64_t;
using GluByte = std::uint8_t;

// Every entry point: (result, name, parameters).
#define QIN_GLU_ENTRY_POINTS(X)                                                                                  \
    X(void, gluBeginCurve, (GluWord nurbs))                                                                     \
    X(void, gluBeginPolygon, (GluWord tess))                                                                    \
    X(void, gluBeginSurface, (GluWord nurbs))                                                                   \
    X(void, gluBeginTrim, (GluWord nurbs))                                                                      \
    X(GluWord, gluBuild1DMipmapLevels,                                                                          \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord format, GluWord type, GluWord level,      \
       GluWord base, GluWord max, GluWord data))                                                                \
    X(GluWord, gluBuild1DMipmaps,                                                                               \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord format, GluWord type, GluWord data))      \
    X(GluWord, gluBuild2DMipmapLevels,                                                                          \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord format, GluWord type,     \
       GluWord level, GluWord base, GluWord max, GluWord data))                                                 \
    X(GluWord, gluBuild2DMipmaps,                                                                               \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord format, GluWord type,     \
       GluWord data))                                                                                           \
    X(GluWord, gluBuild3DMipmapLevels,                                                                          \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord depth, GluWord format,    \
       GluWord type, GluWord level, GluWord base, GluWord max, GluWord data))                                   \
    X(GluWord, gluBuild3DMipmaps,                                                                               \
      (GluWord target, GluWord internalFormat, GluWord width, GluWord height, GluWord depth, GluWord format,    \
       GluWord type, GluWord data))                                                                             \
    X(GluByte, gluCheckExtension, (GluWord name, GluWord string))                                               \
    X(void, gluCylinder,                                                                                        \
      (GluWord quadric, GluDouble base, GluDouble top, GluDouble height, GluWord slices, GluWord stacks))       \
    X(void, gluDeleteNurbsRenderer, (GluWord nurbs))                                                            \
    X(void, gluDeleteQuadric, (GluWord quadric))                                                                \
    X(void, gluDeleteTess, (GluWord tess))                                                                      \
    X(void, gluDisk, (GluWord quadric, GluDouble inner, GluDouble outer, GluWord slices, GluWord loops))        \
    X(void, gluEndCurve, (GluWord nurbs))                                                                       \
    X(void, gluEndPolygon, (GluWord tess))                                                                      \
    X(void, gluEndSurface, (GluWord nurbs))                                                                     \
    X(void, gluEndTrim, (GluWord nurbs))                                                                        \
    X(GluWord, gluErrorString, (GluWord error))                                                                 \
    X(void, gluGetNurbsProperty, (GluWord nurbs, GluWord property, GluWord data))                               \
    X(GluWord, gluGetString, (GluWord name))                                                                    \
    X(void, gluGetTessProperty, (GluWord tess, GluWord which, GluWord data))                                    \
    X(void, gluLoadSamplingMatrices, (GluWord nurbs, GluWord model, GluWord perspective, GluWord view))         \
    X(void, gluLookAt,                                                                                          \
      (GluDouble eyeX, GluDouble eyeY, GluDouble eyeZ, GluDouble centerX, GluDouble centerY, GluDouble centerZ, \
       GluDouble upX, GluDouble upY, GluDouble upZ))                                                            \
    X(GluWord, gluNewNurbsRenderer, ())                                                                         \
    X(GluWord, gluNewQuadric, ())                                                                               \
    X(GluWord, gluNewTess, ())                                                                                  \
    X(void, gluNextContour, (GluWord tess, GluWord type))                                                       \
    X(void, gluNurbsCallback, (GluWord nurbs, GluWord which, GluWord callback))                                 \
    X(void, gluNurbsCallbackData, (GluWord nurbs, GluWord data))                                                \
    X(void, gluNurbsCallbackDataEXT, (GluWord nurbs, GluWord data))                                             \
    X(void, gluNurbsCurve,                                                                                      \
      (GluWord nurbs, GluWord knotCount, GluWord knots, GluWord stride, GluWord control, GluWord order,         \
       GluWord type))                                                                                           \
    X(void, gluNurbsProperty, (GluWord nurbs, GluWord property, GluWord value))                                 \
    X(void, gluNurbsSurface,                                                                                    \
      (GluWord nurbs, GluWord sKnotCount, GluWord sKnots, GluWord tKnotCount, GluWord tKnots, GluWord sStride,  \
       GluWord tStride, GluWord control, GluWord sOrder, GluWord tOrder, GluWord type))                         \
    X(void, gluOrtho2D, (GluDouble left, GluDouble right, GluDouble bottom, GluDouble top))                     \
    X(void, gluPartialDisk,                                                                                     \
      (GluWord quadric, GluDouble inner, GluDouble outer, GluWord slices, GluWord loops, GluDouble start,       \
       GluDouble sweep))                                                                                        \
    X(void, gluPerspective, (GluDouble fovy, GluDouble aspect, GluDouble zNear, GluDouble zFar))                \
    X(void, gluPickMatrix, (GluDouble x, GluDouble y, GluDouble width, GluDouble height, GluWord viewport))     \
    X(GluWord, gluProject,                                                                                      \
      (GluDouble objX, GluDouble objY, GluDouble objZ, GluWord model, GluWord projection, GluWord viewport,     \
       GluWord winX, GluWord winY, GluWord winZ))                                                               \
    X(void, gluPwlCurve, (GluWord nurbs, GluWord count, GluWord data, GluWord stride, GluWord type))            \
    X(void, gluQuadricCallback, (GluWord quadric, GluWord which, GluWord callback))                             \
    X(void, gluQuadricDrawStyle, (GluWord quadric, GluWord style))                                              \
    X(void, gluQuadricNormals, (GluWord quadric, GluWord normals))                                              \
    X(void, gluQuadricOrientation, (GluWord quadric, GluWord orientation))                                      \
    X(void, gluQuadricTexture, (GluWord quadric, GluWord texture))                                              \
    X(GluWord, gluScaleImage,                                                                                   \
      (GluWord format, GluWord widthIn, GluWord heightIn, GluWord typeIn, GluWord dataIn, GluWord widthOut,     \
       GluWord heightOut, GluWord typeOut, GluWord dataOut))                                                    \
    X(void, gluSphere, (GluWord quadric, GluDouble radius, GluWord slices, GluWord stacks))                     \
    X(void, gluTessBeginContour, (GluWord tess))                                                                \
    X(void, gluTessBeginPolygon, (GluWord tess, GluWord data))                                                  \
    X(void, gluTessCallback, (GluWord tess, GluWord which, GluWord callback))                                   \
    X(void, gluTessEndContour, (GluWord tess))                                                                  \
    X(void, gluTessEndPolygon, (GluWord tess))                                                                  \
    X(void, gluTessNormal, (GluWord tess, GluDouble x, GluDouble y, GluDouble z))                               \
    X(void, gluTessProperty, (GluWord tess, GluWord which, GluDouble value))                                    \
    X(void, gluTessVertex, (GluWord tess, GluWord location, GluWord data))                                      \
    X(GluWord, gluUnProject,                                                                                    \
      (GluDouble winX, GluDouble winY, GluDouble winZ, GluWord model, GluWord projection, GluWord viewport,     \
       GluWord objX, GluWord objY, GluWord objZ))                                                               \
    X(GluWord, gluUnProject4,                                                                                   \
      (GluDouble winX, GluDouble winY, GluDouble winZ, GluDouble clipW, GluWord model, GluWord projection,     \
       GluWord viewport, GluDouble nearValue, GluDouble farValue, GluWord objX, GluWord objY, GluWord objZ,     \
       GluWord objW))

// Each field points at the GLU function of the same name, glu prefix included, because Load looks
// each one up by the stringized field name. Parameters use the header's integer slots, so a double
// goes in as its bit pattern. For gluSphere with radius 1.5, the caller passes the double's bytes
// copied into a GluDouble with std::memcpy, whereas GluDouble(1.5) would convert the value to 1
// and pass the wrong bits. A table from Get has no null field, since Load rejects any table with
// one.
struct Glu {
// Builds a pointer declarator from the three parts. The parameters carry their own parentheses, so
// X(void, gluOrtho2D, (GluDouble left, GluDouble right, GluDouble bottom, GluDouble top)) yields
// void(*gluOrtho2D)(GluDouble left, GluDouble right, GluDouble bottom, GluDouble top) = nullptr;.
// An empty (), as for gluNewQuadric, gives a pointer taking nothing. Load builds its cast type
// result(*) parameters from the same parts, so a field's type and the cast that fills it always
// agree.
#define QIN_GLU_POINTER(result, name, parameters) result(*name) parameters = nullptr;
    // Adding an entry to QIN_GLU_ENTRY_POINTS adds a field here and a lookup in Load together. If
    // the library lacks that symbol, Load fails and Get returns null for every caller, not just
    // for the new function.
    QIN_GLU_ENTRY_POINTS(QIN_GLU_POINTER)
#undef QIN_GLU_POINTER

    // The loaded library's entry points, or null (once, with a log line on
    // standard error) when it or one of them is missing.
    static const Glu* Get();
};

} // namespace host

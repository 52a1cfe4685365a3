#!/usr/bin/env python3
"""Generates opengl32's OpenGL adapters from its export table and the
OpenGL registry (gl.xml of khronos-api).

Every argument reaches an adapter in a 32-bit slot (8 bytes for a GLdouble)
and is handed to the host in a slot of the same width: values travel as
integers, so doubles and floats arrive bit for bit, and integers narrower
than 32 bits are widened from their slot's low bits by their own signedness.

Writes, into the output folder:
  glAdapters.h     the adapters' declarations and each function's index;
  glAdapters.inc   the adapters;
  glTables.inc     what each function needs of the host (core version or
                   extensions) and the extensions whose commands are all
                   exported, with their commands;
  extension_commands.txt
                   those extensions, one a line: name, then its commands.
Usage: make_adapters.py SYMTABLE.cpp GL.XML OUTPUT_FOLDER
"""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# Exports written by hand in opengl32's sources: their results are copied
# below 2 GB or they answer without a host call.
HAND_WRITTEN = {
    "glGetError", "glGetString", "glMapBuffer", "glMapBufferARB", "glUnmapBuffer",
    "glUnmapBufferARB", "glGetBufferPointerv", "glGetBufferPointervARB",
}
# Exports served by another host function.
HOST_NAME = {"glGenerateMipmapEXT": "glGenerateMipmap"}
# Exports the registry does not know: (result, parameter types).
UNREGISTERED = {
    "glFlushRenderAPPLE": ("void", []),
    "glFinishRenderAPPLE": ("void", []),
    "glSwapAPPLE": ("void", []),
    "glBlendEquationSeparateATI": ("void", ["GLenum", "GLenum"]),
}
SIGNED_NARROW = {"GLbyte": "QIN_GL_S8", "GLshort": "QIN_GL_S16"}
UNSIGNED_NARROW = {"GLubyte": "QIN_GL_U8", "GLboolean": "QIN_GL_U8", "GLushort": "QIN_GL_U16",
                   "GLcharARB": "QIN_GL_U8", "GLchar": "QIN_GL_U8"}
WIDE = {"GLdouble", "GLclampd"}
TOO_WIDE = {"GLint64", "GLuint64", "GLint64EXT", "GLuint64EXT"}


def slot(type_text):
    """(C++ slot type, widening macro or None) for one parameter."""
    if "*" in type_text:
        return "std::uint32_t", None
    base = type_text.replace("const", "").strip()
    if base in WIDE:
        return "std::uint64_t", None
    if base in TOO_WIDE:
        raise SystemExit(f"make_adapters.py: no slot for a {base} argument")
    return "std::uint32_t", SIGNED_NARROW.get(base) or UNSIGNED_NARROW.get(base)


def result_kind(type_text):
    if type_text == "void":
        return "void"
    base = type_text.replace("const", "").strip()
    if "*" not in base and base in TOO_WIDE | WIDE | {"GLfloat"}:
        raise SystemExit(f"make_adapters.py: no result slot for {type_text}")
    return "bool" if base == "GLboolean" else "word"


def read_exports(symtable):
    names = re.findall(r"QIN_EXPORT\((gl[A-Za-z0-9_]+)\)", symtable.read_text())
    if len(set(names)) != len(names):
        raise SystemExit("make_adapters.py: an export is listed twice")
    return names


def main():
    symtable, registry_path, out = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)
    exports = read_exports(symtable)
    exported = set(exports)
    registry = ET.parse(registry_path).getroot()

    prototypes = {}
    for command in registry.findall("commands/command"):
        proto = command.find("proto")
        name = proto.find("name").text
        result = "".join(proto.itertext())[: -len(name)].strip()
        params = []
        for param in command.findall("param"):
            pname = param.find("name").text
            params.append("".join(param.itertext())[: -len(pname)].strip())
        prototypes[name] = (result, params)
    prototypes.update(UNREGISTERED)

    # The oldest core version and the extensions that bring each command.
    version = {}
    for feature in registry.findall("feature"):
        if feature.get("api") != "gl":
            continue
        major, minor = (int(part) for part in feature.get("number").split("."))
        for require in feature.findall("require"):
            for command in require.findall("command"):
                name = command.get("name")
                version[name] = min(version.get(name, 99), major * 10 + minor)
    extensions_of = {}
    extension_commands = {}
    for extension in registry.findall("extensions/extension"):
        if "gl" not in extension.get("supported", "").split("|"):
            continue
        ext = extension.get("name")
        commands = []
        for require in extension.findall("require"):
            if require.get("api") not in (None, "gl"):
                continue
            for command in require.findall("command"):
                commands.append(command.get("name"))
                extensions_of.setdefault(command.get("name"), []).append(ext)
        extension_commands[ext] = commands
    servable = {ext: cmds for ext, cmds in extension_commands.items() if all(c in exported for c in cmds)}

    header = ["// Generated by make_adapters.py from opengl32's export table and gl.xml.",
              "#pragma once", "", '#include "common/wintypes.h"', "", "#include <cstdint>", "",
              "enum OpenGLFunction : int {"]
    header += [f"    kGL_{name}," for name in exports]
    header += ["    kOpenGLFunctionCount", "};", ""]
    body = ["// Generated by make_adapters.py from opengl32's export table and gl.xml.", "",
            "const OpenGLFunctionInfo kOpenGLFunctions[kOpenGLFunctionCount] = {"]
    adapters = []
    for name in exports:
        host = HOST_NAME.get(name, name)
        if host not in prototypes:
            raise SystemExit(f"make_adapters.py: {name} is not in the registry")
        result, params = prototypes[name]
        kind = result_kind(result)
        slots = [slot(p) for p in params]
        body.append(f'    {{"{name}", "{host}", {version.get(host, 0)}, '
                    f'"{" ".join(extensions_of.get(host, []))}"}},')
        arguments = ", ".join(f"{s} a{i}" for i, (s, _) in enumerate(slots)) or "void"
        returns = "void" if kind == "void" else "std::uint32_t"
        header.append(f"{returns} WINAPI Qin_{name}({arguments});")
        if name in HAND_WRITTEN:
            continue
        host_result = {"void": "void", "bool": "std::uint8_t", "word": "std::uint32_t"}[kind]
        host_type = f"{host_result} (*)({', '.join(s for s, _ in slots)})"
        passed = ", ".join(f"{w}(a{i})" if w else f"a{i}" for i, (_, w) in enumerate(slots))
        call = f"OpenGL_As<{host_type}>(tOpenGLEntries[kGL_{name}])({passed})"
        adapters += [f"{returns} WINAPI Qin_{name}({arguments})", "{",
                     f"    {'' if kind == 'void' else 'return '}{call};", "}", ""]
    body += ["};", ""]

    flat = []
    rows = []
    index = {name: i for i, name in enumerate(exports)}
    for ext in sorted(servable):
        rows.append(f'    {{"{ext}", {len(flat)}, {len(servable[ext])}}},')
        flat += [str(index[c]) for c in servable[ext]]
    body += ["const OpenGLExtensionInfo kOpenGLExtensions[] = {"] + rows + ["};", ""]
    body += ["const std::uint16_t kOpenGLExtensionCommands[] = {"]
    body += ["    " + ", ".join(flat[i:i + 16]) + "," for i in range(0, len(flat), 16)]
    body += ["    0,", "};", ""]
    banner = ["// Generated by make_adapters.py from opengl32's export table and gl.xml.", ""]

    (out / "glAdapters.h").write_text("\n".join(header) + "\n")
    (out / "glTables.inc").write_text("\n".join(body) + "\n")
    (out / "glAdapters.inc").write_text("\n".join(banner + adapters) + "\n")
    (out / "extension_commands.txt").write_text(
        "".join(f"{ext} {' '.join(servable[ext])}\n".replace(" \n", "\n") for ext in sorted(servable)))


main()

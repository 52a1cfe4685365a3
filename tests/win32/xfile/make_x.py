#!/usr/bin/env python3
"""Seeded .x models for the reader's tests, and what walking them must give.

Each model (frames nested with transform matrices, meshes of 3- and
4-index faces with normals, texture coordinates and material lists,
materials with texture file names, references to earlier frames by name
and by GUID, and records of the models' own AppRecord template) is written
four times: text and binary, with 32- and 64-bit floats. The binary writer
is this script's own, from the published token encoding. From the same
models, never from a reader, the expected walk is written: per object in
order, its template's GUID, its name, its child count and what the walker
reads of its members.

Usage: make_x.py OUTPUT_FOLDER [--models N] [--seed S]
Writes templates.x (the standard templates, text), modelK_{txt,bin}{32,64}.x
and modelK.walk.
"""
import argparse
import os
import random
import struct

# The standard templates, with their published GUIDs.
STANDARD_TEMPLATES = """xof 0303txt 0032
// The standard templates the models use.
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}

template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}

template Coords2d {
 <F6F23F44-7686-11cf-8F52-0040333594A3>
 FLOAT u;
 FLOAT v;
}

template Matrix4x4 {
 <F6F23F45-7686-11cf-8F52-0040333594A3>
 array FLOAT matrix[16];
}

template ColorRGBA {
 <35FF44E0-6C7C-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
 FLOAT alpha;
}

template ColorRGB {
 <D3E16E81-7835-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
}

template TextureFilename {
 <A42790E1-7810-11cf-8F52-0040333594A3>
 STRING filename;
}

template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
 [...]
}

template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}

template MeshTextureCoords {
 <F6F23F40-7686-11cf-8F52-0040333594A3>
 DWORD nTextureCoords;
 array Coords2d textureCoords[nTextureCoords];
}

template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]
}

template MeshNormals {
 <F6F23F43-7686-11cf-8F52-0040333594A3>
 DWORD nNormals;
 array Vector normals[nNormals];
 DWORD nFaceNormals;
 array MeshFace faceNormals[nFaceNormals];
}

template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}

template FrameTransformMatrix {
 <F6F23F41-7686-11cf-8F52-0040333594A3>
 Matrix4x4 frameMatrix;
}

template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}
"""


def parse_guid(text):
    parts = text.split("-")
    data4 = bytes.fromhex(parts[3] + parts[4])
    return (int(parts[0], 16), int(parts[1], 16), int(parts[2], 16), data4)


def guid_text(guid):
    d1, d2, d3, d4 = guid
    return "%08X-%04X-%04X-%s-%s" % (d1, d2, d3, d4[:2].hex().upper(), d4[2:].hex().upper())


def guid_walk(guid):
    d1, d2, d3, d4 = guid
    return "{%08x-%04x-%04x-%s-%s}" % (d1, d2, d3, d4[:2].hex(), d4[2:].hex())


# Member kinds: basic types, STRING, or a template name; dims are ints or
# member names.
TEMPLATES = {
    "Header": ("3D82AB43-62DA-11cf-AB39-0020AF71E433", [("WORD", "major", []), ("WORD", "minor", []),
                                                         ("DWORD", "flags", [])]),
    "Vector": ("3D82AB5E-62DA-11cf-AB39-0020AF71E433", [("FLOAT", "x", []), ("FLOAT", "y", []),
                                                         ("FLOAT", "z", [])]),
    "Coords2d": ("F6F23F44-7686-11cf-8F52-0040333594A3", [("FLOAT", "u", []), ("FLOAT", "v", [])]),
    "Matrix4x4": ("F6F23F45-7686-11cf-8F52-0040333594A3", [("FLOAT", "matrix", [16])]),
    "ColorRGBA": ("35FF44E0-6C7C-11cf-8F52-0040333594A3", [("FLOAT", "red", []), ("FLOAT", "green", []),
                                                            ("FLOAT", "blue", []), ("FLOAT", "alpha", [])]),
    "ColorRGB": ("D3E16E81-7835-11cf-8F52-0040333594A3", [("FLOAT", "red", []), ("FLOAT", "green", []),
                                                           ("FLOAT", "blue", [])]),
    "TextureFilename": ("A42790E1-7810-11cf-8F52-0040333594A3", [("STRING", "filename", [])]),
    "Material": ("3D82AB4D-62DA-11cf-AB39-0020AF71E433", [("ColorRGBA", "faceColor", []), ("FLOAT", "power", []),
                                                           ("ColorRGB", "specularColor", []),
                                                           ("ColorRGB", "emissiveColor", [])]),
    "MeshFace": ("3D82AB5F-62DA-11cf-AB39-0020AF71E433", [("DWORD", "nFaceVertexIndices", []),
                                                           ("DWORD", "faceVertexIndices", ["nFaceVertexIndices"])]),
    "MeshTextureCoords": ("F6F23F40-7686-11cf-8F52-0040333594A3", [
        ("DWORD", "nTextureCoords", []), ("Coords2d", "textureCoords", ["nTextureCoords"])]),
    "MeshMaterialList": ("F6F23F42-7686-11cf-8F52-0040333594A3", [
        ("DWORD", "nMaterials", []), ("DWORD", "nFaceIndexes", []), ("DWORD", "faceIndexes", ["nFaceIndexes"])]),
    "MeshNormals": ("F6F23F43-7686-11cf-8F52-0040333594A3", [
        ("DWORD", "nNormals", []), ("Vector", "normals", ["nNormals"]), ("DWORD", "nFaceNormals", []),
        ("MeshFace", "faceNormals", ["nFaceNormals"])]),
    "Mesh": ("3D82AB44-62DA-11cf-AB39-0020AF71E433", [
        ("DWORD", "nVertices", []), ("Vector", "vertices", ["nVertices"]), ("DWORD", "nFaces", []),
        ("MeshFace", "faces", ["nFaces"])]),
    "FrameTransformMatrix": ("F6F23F41-7686-11cf-8F52-0040333594A3", [("Matrix4x4", "frameMatrix", [])]),
    "Frame": ("3D82AB46-62DA-11cf-AB39-0020AF71E433", []),
    # The models' own template, defined in each model file: a member after
    # a WORD array, a second string, a DOUBLE and a nested template.
    "AppRecord": ("6A1D7C2E-93B4-4F0A-8E21-5C3D9B7A1F64", [
        ("WORD", "id", []), ("CHAR", "bias", []), ("DOUBLE", "weight", []), ("STRING", "label", []),
        ("WORD", "flags", [3]), ("Vector", "offset", []), ("STRING", "note", []), ("DWORD", "count", [])]),
}
APP_TEMPLATE_TEXT = """template AppRecord {
 <6A1D7C2E-93B4-4F0A-8E21-5C3D9B7A1F64>
 WORD id;
 CHAR bias;
 DOUBLE weight;
 STRING label;
 array WORD flags[3];
 Vector offset;
 STRING note;
 DWORD count;
}
"""
BASIC = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD", "SDWORD", "STRING"}

TOKEN = {"NAME": 1, "STRING": 2, "INTEGER": 3, "GUID": 5, "INTEGER_LIST": 6, "FLOAT_LIST": 7, "OBRACE": 10,
         "CBRACE": 11, "OBRACKET": 14, "CBRACKET": 15, "DOT": 18, "COMMA": 19, "SEMICOLON": 20, "TEMPLATE": 31,
         "WORD": 40, "DWORD": 41, "FLOAT": 42, "DOUBLE": 43, "CHAR": 44, "UCHAR": 45, "SWORD": 46, "SDWORD": 47,
         "LPSTR": 49, "ARRAY": 52}


class Obj:
    def __init__(self, template, name=None, guid=None, values=None):
        self.template = template
        self.name = name
        self.guid = guid
        self.values = values or {}
        self.children = []  # Obj, or ("name", obj) / ("guid", obj) references


def fbits(value):
    return struct.pack("<f", value)[::-1].hex()


def rand_float(rng, scale=100):
    return rng.randint(-scale * 64, scale * 64) / 64.0


def rand_guid(rng):
    return (rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(16), bytes(rng.getrandbits(8) for _ in range(8)))


class ModelBuilder:
    def __init__(self, rng):
        self.rng = rng
        self.count = 0

    def unique(self, stem):
        self.count += 1
        return "%s_%d" % (stem, self.count)

    def vector(self):
        return {"x": rand_float(self.rng), "y": rand_float(self.rng), "z": rand_float(self.rng)}

    def faces(self, vertices, count):
        result = []
        for _ in range(count):
            n = self.rng.choice((3, 4))
            result.append({"nFaceVertexIndices": n,
                           "faceVertexIndices": [self.rng.randrange(vertices) for _ in range(n)]})
        return result

    def material(self, named):
        rng = self.rng
        mat = Obj("Material", self.unique("Mat") if named else None, values={
            "faceColor": {"red": rng.randint(0, 64) / 64, "green": rng.randint(0, 64) / 64,
                          "blue": rng.randint(0, 64) / 64, "alpha": 1.0},
            "power": rand_float(rng, 50),
            "specularColor": {"red": rng.randint(0, 64) / 64, "green": 0.5, "blue": 0.25},
            "emissiveColor": {"red": 0.0, "green": rng.randint(0, 64) / 64, "blue": 0.0}})
        if rng.random() < 0.8:
            mat.children.append(Obj("TextureFilename", values={
                "filename": "textures\\%s_%d.png" % (rng.choice(("wood", "stone", "cloth")), rng.randrange(100))}))
        return mat

    def mesh(self, materials):
        rng = self.rng
        nv = rng.randint(3, 8)
        nf = rng.randint(1, 6)
        mesh = Obj("Mesh", self.unique("Mesh") if rng.random() < 0.7 else None, values={
            "nVertices": nv, "vertices": [self.vector() for _ in range(nv)],
            "nFaces": nf, "faces": self.faces(nv, nf)})
        if rng.random() < 0.8:
            mesh.children.append(Obj("MeshNormals", values={
                "nNormals": nv, "normals": [self.vector() for _ in range(nv)],
                "nFaceNormals": nf, "faceNormals": self.faces(nv, nf)}))
        if rng.random() < 0.8:
            mesh.children.append(Obj("MeshTextureCoords", values={
                "nTextureCoords": nv,
                "textureCoords": [{"u": rng.randint(0, 64) / 64, "v": rng.randint(0, 64) / 64} for _ in range(nv)]}))
        if rng.random() < 0.8:
            inline = [self.material(False) for _ in range(rng.randint(0, 2))]
            referenced = [m for m in materials if rng.random() < 0.5]
            count = len(inline) + len(referenced)
            faces = [rng.randrange(max(count, 1)) for _ in range(nf)]
            mml = Obj("MeshMaterialList", values={"nMaterials": count, "nFaceIndexes": nf, "faceIndexes": faces})
            mml.children.extend(("name", m) for m in referenced)
            mml.children.extend(inline)
            mesh.children.append(mml)
        return mesh

    def frame(self, depth, materials, earlier):
        rng = self.rng
        guid = rand_guid(rng) if rng.random() < 0.5 else None
        frame = Obj("Frame", self.unique("Frame"), guid)
        matrix = [rand_float(rng, 10) for _ in range(16)]
        frame.children.append(Obj("FrameTransformMatrix", values={"frameMatrix": {"matrix": matrix}}))
        if rng.random() < 0.6:
            frame.children.append(self.mesh(materials))
        if depth < 2:
            for _ in range(rng.randint(0, 2)):
                frame.children.append(self.frame(depth + 1, materials, earlier))
        # References to frames of earlier top-level objects, by name and by
        # GUID; only leaves, so that walks stay small.
        leaves = [f for f in earlier if not any(isinstance(c, Obj) and c.template == "Frame" for c in f.children)]
        if leaves and rng.random() < 0.5:
            target = rng.choice(leaves)
            kind = "guid" if target.guid and rng.random() < 0.5 else "name"
            frame.children.append((kind, target))
        return frame

    def app(self):
        rng = self.rng
        words = ("alpha", "beta", "gamma", "delta", "omega", "kappa")
        return Obj("AppRecord", self.unique("Record"), values={
            "id": rng.randrange(65536), "bias": rng.randint(-128, 127), "weight": rand_float(rng, 1000),
            "label": " ".join(rng.choice(words) for _ in range(rng.randint(1, 3))),
            "flags": [rng.randrange(65536) for _ in range(3)], "offset": self.vector(),
            "note": rng.choice(words) + str(rng.randrange(1000)), "count": rng.getrandbits(32)})


def all_frames(obj):
    found = []
    if isinstance(obj, Obj):
        if obj.template == "Frame":
            found.append(obj)
        for child in obj.children:
            if isinstance(child, Obj):
                found.extend(all_frames(child))
    return found


def build_model(seed):
    rng = random.Random(seed)
    builder = ModelBuilder(rng)
    top = [Obj("Header", values={"major": 1, "minor": 0, "flags": 1})]
    materials = [builder.material(True) for _ in range(rng.randint(1, 3))]
    top.extend(materials)
    earlier = []
    for _ in range(rng.randint(2, 3)):
        frame = builder.frame(0, materials, earlier)
        top.append(frame)
        earlier.extend(all_frames(frame))
        if rng.random() < 0.6:
            top.append(builder.app())
    top.append(builder.app())
    return top


# ---- the expected walk ----

def walk_lines(obj, depth, out):
    guid = parse_guid(TEMPLATES[obj.template][0])
    children = [c if isinstance(c, Obj) else c[1] for c in obj.children]
    out.append("%d %s %s %d" % (depth, guid_walk(guid), obj.name or "-", len(children)))
    v = obj.values
    t = obj.template
    if t == "Header":
        out.append("header %d %d %d" % (v["major"], v["minor"], v["flags"]))
    elif t == "Mesh":
        indices = [i for f in v["faces"] for i in f["faceVertexIndices"]]
        out.append("mesh %d %d %d %d" % (v["nVertices"], v["nFaces"], len(indices), sum(indices)))
    elif t == "MeshNormals":
        out.append("normals %d %d" % (v["nNormals"], v["nFaceNormals"]))
    elif t == "MeshTextureCoords":
        first = v["textureCoords"][0] if v["textureCoords"] else {"u": 0.0, "v": 0.0}
        out.append("coords %d %s,%s" % (v["nTextureCoords"], fbits(first["u"]), fbits(first["v"])))
    elif t == "MeshMaterialList":
        out.append("materials %d %d %d" % (v["nMaterials"], v["nFaceIndexes"], sum(v["faceIndexes"])))
    elif t == "Material":
        c, s, e = v["faceColor"], v["specularColor"], v["emissiveColor"]
        out.append("material %s,%s,%s,%s %s %s,%s,%s %s,%s,%s" % (
            fbits(c["red"]), fbits(c["green"]), fbits(c["blue"]), fbits(c["alpha"]), fbits(v["power"]),
            fbits(s["red"]), fbits(s["green"]), fbits(s["blue"]), fbits(e["red"]), fbits(e["green"]),
            fbits(e["blue"])))
    elif t == "TextureFilename":
        out.append("texture %s" % v["filename"])
    elif t == "FrameTransformMatrix":
        out.append("matrix %s" % ",".join(fbits(x) for x in v["frameMatrix"]["matrix"]))
    elif t == "AppRecord":
        o = v["offset"]
        out.append("app %d %d %s %s %d,%d,%d %s,%s,%s %s %d" % (
            v["id"], v["bias"], fbits(v["weight"]), v["label"], v["flags"][0], v["flags"][1], v["flags"][2],
            fbits(o["x"]), fbits(o["y"]), fbits(o["z"]), v["note"], v["count"]))
    for child in children:
        walk_lines(child, depth + 1, out)


# ---- member values as a flat stream ----

def value_stream(template, values, out):
    """(kind, value) per value in file order: kind is int, float or str."""
    for kind, name, dims in TEMPLATES[template][1]:
        value = values[name]
        items = value if dims else [value]
        for item in items:
            if kind in ("FLOAT", "DOUBLE"):
                out.append(("float", item))
            elif kind == "STRING":
                out.append(("str", item))
            elif kind in BASIC:
                out.append(("int", item))
            else:
                value_stream(kind, item, out)


# ---- text writer ----

class TextWriter:
    def __init__(self, rng):
        self.rng = rng
        self.parts = []

    def blank(self):
        r = self.rng.random()
        if r < 0.05:
            return "\n# a comment\n"
        if r < 0.1:
            return "  // another\n"
        return self.rng.choice((" ", "\n", "  ", "\n  "))

    def number(self, kind, value):
        if kind in ("FLOAT", "DOUBLE"):
            return "%.6f" % value
        return "%d" % value

    def members(self, template, values):
        text = []
        for kind, name, dims in TEMPLATES[template][1]:
            value = values[name]
            items = value if dims else [value]
            if kind in BASIC:
                if kind == "STRING":
                    body = ",".join('"%s"' % item for item in items)
                else:
                    body = ",".join(self.number(kind, item) for item in items)
                text.append(body + ";" + self.blank())
            else:
                nested = [self.members(kind, item) for item in items]
                text.append(",".join(nested) + ";" + self.blank())
        return "".join(text)

    def object(self, obj, indent):
        head = obj.template + (" " + obj.name if obj.name else "")
        lines = [indent + head + " {" + self.blank()]
        if obj.guid:
            lines.append(indent + " <%s>\n" % guid_text(obj.guid))
        if obj.values:
            lines.append(indent + " " + self.members(obj.template, obj.values) + "\n")
        for child in obj.children:
            if isinstance(child, Obj):
                lines.append(self.object(child, indent + " "))
            elif child[0] == "guid":
                lines.append(indent + " { <%s> }\n" % guid_text(child[1].guid))
            else:
                lines.append(indent + " {" + self.rng.choice((" ", "")) + child[1].name + " }\n")
        lines.append(indent + "}\n")
        return "".join(lines)


def write_text(objects, double, rng):
    writer = TextWriter(rng)
    body = ["xof 0303txt %s\n" % ("0064" if double else "0032"), "// generated model\n", APP_TEMPLATE_TEXT, "\n"]
    for obj in objects:
        body.append(writer.object(obj, ""))
    return "".join(body).encode("ascii")


# ---- binary writer ----

class BinaryWriter:
    def __init__(self, double, rng):
        self.double = double
        self.rng = rng
        self.out = bytearray()

    def token(self, name):
        self.out += struct.pack("<H", TOKEN[name])

    def name(self, text):
        self.token("NAME")
        data = text.encode("ascii")
        self.out += struct.pack("<I", len(data)) + data

    def string(self, text, terminator="SEMICOLON"):
        self.token("STRING")
        data = text.encode("ascii")
        self.out += struct.pack("<I", len(data)) + data + struct.pack("<H", TOKEN[terminator])

    def guid(self, guid):
        d1, d2, d3, d4 = guid
        self.token("GUID")
        self.out += struct.pack("<IHH", d1, d2, d3) + d4

    def integer(self, value):
        self.token("INTEGER")
        self.out += struct.pack("<I", value & 0xFFFFFFFF)

    def values(self, stream):
        """Runs of ints and floats as lists, split at random places."""
        i = 0
        while i < len(stream):
            kind, value = stream[i]
            if kind == "str":
                self.string(value, self.rng.choice(("SEMICOLON", "COMMA")))
                i += 1
                continue
            run = [value]
            j = i + 1
            while j < len(stream) and stream[j][0] == kind and self.rng.random() > 0.05:
                run.append(stream[j][1])
                j += 1
            if kind == "int" and len(run) == 1 and self.rng.random() < 0.3:
                self.integer(run[0])
            elif kind == "int":
                self.token("INTEGER_LIST")
                self.out += struct.pack("<I", len(run)) + b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in run)
            else:
                self.token("FLOAT_LIST")
                fmt = "<d" if self.double else "<f"
                self.out += struct.pack("<I", len(run)) + b"".join(struct.pack(fmt, v) for v in run)
            i = j

    def template(self, name):
        guid, members = TEMPLATES[name]
        self.token("TEMPLATE")
        self.name(name)
        self.token("OBRACE")
        self.guid(parse_guid(guid))
        for kind, member, dims in members:
            if dims:
                self.token("ARRAY")
            if kind in BASIC:
                self.token("LPSTR" if kind == "STRING" else kind)
            else:
                self.name(kind)
            self.name(member)
            for dim in dims:
                self.token("OBRACKET")
                if isinstance(dim, int):
                    self.integer(dim)
                else:
                    self.name(dim)
                self.token("CBRACKET")
            self.token("SEMICOLON")
        self.token("CBRACE")

    def object(self, obj):
        self.name(obj.template)
        if obj.name:
            self.name(obj.name)
        self.token("OBRACE")
        if obj.guid:
            self.guid(obj.guid)
        stream = []
        if obj.values:
            value_stream(obj.template, obj.values, stream)
        self.values(stream)
        for child in obj.children:
            if isinstance(child, Obj):
                self.object(child)
            else:
                self.token("OBRACE")
                if child[0] == "guid":
                    self.guid(child[1].guid)
                else:
                    self.name(child[1].name)
                self.token("CBRACE")
        self.token("CBRACE")


def write_binary(objects, double, rng):
    writer = BinaryWriter(double, rng)
    writer.out += b"xof 0303bin " + (b"0064" if double else b"0032")
    writer.template("AppRecord")
    for obj in objects:
        writer.object(obj)
    return bytes(writer.out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--models", type=int, default=6)
    parser.add_argument("--seed", type=int, default=20240555)
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    with open(os.path.join(args.output, "templates.x"), "w") as f:
        f.write(STANDARD_TEMPLATES)
    for k in range(args.models):
        objects = build_model(args.seed * 1000 + k)
        lines = []
        for obj in objects:
            walk_lines(obj, 0, lines)
        with open(os.path.join(args.output, "model%d.walk" % k), "w") as f:
            f.write("\n".join(lines) + "\n")
        for double in (False, True):
            bits = "64" if double else "32"
            rng = random.Random(args.seed * 7 + k * 2 + int(double))
            with open(os.path.join(args.output, "model%d_txt%s.x" % (k, bits)), "wb") as f:
                f.write(write_text(objects, double, rng))
            with open(os.path.join(args.output, "model%d_bin%s.x" % (k, bits)), "wb") as f:
                f.write(write_binary(objects, double, rng))


if __name__ == "__main__":
    main()

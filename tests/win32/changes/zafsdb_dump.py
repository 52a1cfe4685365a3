#!/usr/bin/env python3
"""Prints the records of an overlay database (ZAFS_registry.zafsdb), one
line per record that holds data: its path, then "deleted", or the values it
keeps ("attributes=0x..", "modification=..", "creation=.."). Written from the
file's format, independently of the runtime. Usage: zafsdb_dump.py FILE"""
import struct
import sys

DELETED, ATTRIBUTES, MODIFICATION, CREATION = 1, 2, 4, 8

data = open(sys.argv[1], "rb").read()
if data[:6] != b"ZAFSDB":
    sys.exit("not an overlay database")
(version_length,) = struct.unpack_from("<I", data, 6)
if not 1 <= version_length <= 63:
    sys.exit("bad version length")
position = 10 + version_length
lines = []


def record(parent):
    """Reads one record, its children and the siblings after it."""
    global position
    while True:
        structure = data[position]
        if structure > 3:
            sys.exit("bad structure byte at %d" % position)
        (name_length,) = struct.unpack_from("<I", data, position + 1)
        if name_length > 1024:
            sys.exit("name too long at %d" % position)
        name = data[position + 5:position + 5 + name_length].decode("utf-8", "replace")
        flags, attributes, modification, creation = struct.unpack_from("<IIQQ", data, position + 5 + name_length)
        position += 5 + name_length + 24
        path = parent + "/" + name if parent else name
        if flags & DELETED:
            lines.append(path + " deleted")
        elif flags:
            values = []
            if flags & ATTRIBUTES:
                values.append("attributes=0x%x" % attributes)
            if flags & MODIFICATION:
                values.append("modification=%d" % modification)
            if flags & CREATION:
                values.append("creation=%d" % creation)
            lines.append(path + " " + " ".join(values))
        if structure & 1:
            record(path)
        if not structure & 2:
            return


if position < len(data):
    record("")
if position != len(data):
    sys.exit("%d bytes after the last record" % (len(data) - position))
print("\n".join(lines))

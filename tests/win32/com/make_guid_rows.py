#!/usr/bin/env python3
"""Rows for guids.exe, from Python's uuid module: each line holds a GUID as
StringFromGUID2 writes it, as UuidToString writes it, and its fields
(Data1, Data2, Data3, the eight Data4 bytes), all in hexadecimal."""
import random
import sys
import uuid

random.seed(29)
values = [uuid.UUID(int=0), uuid.UUID(int=(1 << 128) - 1), uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")]
values += [uuid.UUID(int=random.getrandbits(128)) for _ in range(300)]
values += [uuid.UUID(int=random.getrandbits(128), version=4) for _ in range(20)]
with open(sys.argv[1], "w") as out:
    for value in values:
        braced = "{" + str(value).upper() + "}"
        fields = "%08x %04x %04x %s" % (value.time_low, value.time_mid, value.time_hi_version, value.bytes[8:].hex())
        out.write("%s %s %s\n" % (braced, value, fields))

#!/usr/bin/env python3
"""Golden DirectPlay datagrams, written from the protocol's tables alone:
every datagram type, every system message, the acknowledgement block and
the worked examples (varint 300 = AC 02, a fresh peer's acknowledgement-only
frame, first 5 with 7, 8 and 10 received, 0C 00, a 20-byte reliable record,
the splits of 1,000 and 1,001 bytes).

One case a line:  NAME KIND HEX [FIELD=VALUE]...
Values: decimal integers, h:HEX (bytes), u:HEX (UTF-16 units, 4 digits
each), e:A.B.C.D:PORT (an endpoint), b:BITS (an acknowledgement window,
1 for received), and rec=FLAGS,INDEX,TOTAL,RELIABLE,SEQUENTIAL,DISTANCE,HEX
for each record of a frame in order.

Usage: golden_datagrams.py OUTPUT_FILE
"""
import struct
import sys

IDENTIFIER = b"\x39\x45"
ENUM_QUERY, ENUM_RESPONSE, FRAME, DISCONNECT = 0, 1, 2, 3
SYSTEM, RELIABLE, SEQUENTIAL, COALESCED, MULTIPART = 0x01, 0x02, 0x04, 0x08, 0x10
ACK_BUDGET = 200


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def u32(value):
    return struct.pack("<I", value)


def text(units):
    return u32(len(units)) + b"".join(struct.pack("<H", unit) for unit in units)


def units_of(string):
    return [ord(c) for c in string]


def sized(data):
    return u32(len(data)) + data


def endpoint(ip, port):
    # length 16, family 2, port and address in network order, 8 zeros
    return bytes([16, 2]) + struct.pack(">H", port) + bytes(ip) + bytes(8)


def runs_of(bits):
    runs = []
    i = 0
    while i < len(bits):
        start = i
        while i < len(bits) and bits[i] == bits[start]:
            i += 1
        runs.append(i - start)
    return runs


def ack_block(first, bits):
    """The block, with whole (missing, received) pairs while it stays within
    200 bytes; the last pair's received run is written as 0."""
    if not bits:
        return varint(first) + varint(0), []
    runs = runs_of(bits)
    assert len(runs) % 2 == 0 and not bits[0] and bits[-1]
    best = None
    for pairs in range(1, len(runs) // 2 + 1):
        taken = runs[: 2 * pairs]
        covered = sum(taken)
        body = b"".join(varint(run) for run in taken[:-1]) + varint(0)
        block = varint(first) + varint(covered) + body
        if pairs > 1 and len(block) > ACK_BUDGET:
            break
        best = (block, bits[:covered])
    return best


def record(flags, index, total, reliable, sequential, distance, data):
    out = bytearray([flags])
    if flags & MULTIPART:
        out += varint(index) + varint(total)
    if flags & RELIABLE:
        out += varint(reliable)
    if flags & SEQUENTIAL:
        out += varint(sequential) + varint(distance)
    out += varint(len(data)) + data
    return bytes(out)


def frame(sender, receiver, first, bits, records):
    block, _ = ack_block(first, bits)
    body = b"".join(record(*r) for r in records)
    return IDENTIFIER + bytes([FRAME, sender, receiver]) + block + body + b"\xff"


def hexs(data):
    return data.hex()


def bits_text(bits):
    return "b:" + ("".join("1" if b else "0" for b in bits) or "-")


def rec_text(r):
    flags, index, total, reliable, sequential, distance, data = r
    return "rec=%d,%d,%d,%d,%d,%d,%s" % (flags, index, total, reliable, sequential, distance, hexs(data) or "-")


def pattern(size, seed):
    return bytes((seed * 7 + i * 13) & 0xFF for i in range(size))


GUID_A = bytes(range(0x10, 0x20))
GUID_B = bytes(range(0xA0, 0xB0))
LOOPBACK = (127, 0, 0, 1)


def cases():
    out = []

    def add(case, kind, datagram, **fields):
        parts = [case, kind, hexs(datagram) or "-"]
        for key, value in fields.items():
            if isinstance(value, list) and key == "rec":
                parts += [rec_text(r) for r in value]
            else:
                parts.append("%s=%s" % (key, value))
        out.append(" ".join(parts))

    for value in (0, 1, 127, 128, 300, 0x3FFF, 0x4000, 0x1FFFFF, 0xFFFFFFF, 0xFFFFFFFF):
        add("varint-%d" % value, "varint", varint(value), value=value)

    # The enumeration datagrams.
    add("enum-query-plain", "enum_query",
        IDENTIFIER + bytes([ENUM_QUERY, 0]) + u32(1234) + sized(b""), tick=1234, data="h:-")
    add("enum-query-application", "enum_query",
        IDENTIFIER + bytes([ENUM_QUERY, 1]) + GUID_A + u32(0xDEADBEEF) + sized(b"query"),
        app="h:" + hexs(GUID_A), tick=0xDEADBEEF, data="h:" + hexs(b"query"))
    big = pattern(983, 3)
    add("enum-query-largest", "enum_query", IDENTIFIER + bytes([ENUM_QUERY, 0]) + u32(7) + sized(big),
        tick=7, data="h:" + hexs(big))
    name = units_of("TEST SESSION")
    reserved = pattern(20, 5)
    answer = b"Test data\x00"
    add("enum-response", "enum_response",
        IDENTIFIER + bytes([ENUM_RESPONSE]) + u32(99) + u32(0x40) + GUID_A + GUID_B + u32(8) + u32(2) + text(name)
        + sized(reserved) + sized(answer),
        tick=99, flags=0x40, instance="h:" + hexs(GUID_A), application="h:" + hexs(GUID_B), max=8, current=2,
        name="u:" + "".join("%04x" % c for c in name), reserved="h:" + hexs(reserved),
        response="h:" + hexs(answer))
    add("enum-response-empty", "enum_response",
        IDENTIFIER + bytes([ENUM_RESPONSE]) + u32(0) + u32(0) + bytes(16) + bytes(16) + u32(0) + u32(0) + text([])
        + sized(b"") + sized(b""),
        tick=0, flags=0, instance="h:" + hexs(bytes(16)), application="h:" + hexs(bytes(16)), max=0, current=0,
        name="u:-", reserved="h:-", response="h:-")
    add("disconnect", "disconnect", IDENTIFIER + bytes([DISCONNECT]))

    # Acknowledgement blocks.
    add("ack-fresh", "ack", varint(0) + varint(0), first=0, bits=bits_text([]))
    add("ack-first-5-with-7-8-10", "ack", bytes.fromhex("050602020100"), first=5,
        bits=bits_text([0, 0, 1, 1, 0, 1]))
    assert ack_block(5, [0, 0, 1, 1, 0, 1])[0] == bytes.fromhex("050602020100")
    add("ack-all-to-11", "ack", bytes.fromhex("0c00"), first=12, bits=bits_text([]))
    one = [0] * 300 + [1]
    add("ack-one-far", "ack", ack_block(7, one)[0], first=7, bits=bits_text(one))
    # Many alternating runs: the block keeps within its budget, and what it
    # says is the front of the window.
    alternating = [0, 1] * 200
    block, kept = ack_block(3, alternating)
    assert len(block) <= ACK_BUDGET
    add("ack-cut-to-budget", "ack_cut", block, first=3, bits=bits_text(alternating), kept=bits_text(kept))
    wide = ([0] * 200 + [1] * 3) * 19
    block, kept = ack_block(1, wide)
    add("ack-cut-wide-runs", "ack_cut", block, first=1, bits=bits_text(wide), kept=bits_text(kept))

    # Records.
    twenty = pattern(20, 1)
    add("record-reliable-20", "record", bytes([0x02, 0x03, 0x14]) + twenty,
        rec=[(RELIABLE, 0, 1, 3, 0, 0, twenty)])
    add("record-unreliable", "record", bytes([0x00, 0x03]) + b"abc", rec=[(0, 0, 1, 0, 0, 0, b"abc")])
    add("record-sequential", "record", record(RELIABLE | SEQUENTIAL | COALESCED, 0, 1, 300, 17, 2, b"xyz"),
        rec=[(RELIABLE | SEQUENTIAL | COALESCED, 0, 1, 300, 17, 2, b"xyz")])
    add("record-system-keepalive", "record", bytes([0x0B, 0x09, 0x01, 0x00]),
        rec=[(SYSTEM | RELIABLE | COALESCED, 0, 1, 9, 0, 0, b"\x00")])

    # A message cut into parts of at most 1,000 bytes.
    for size in (1000, 1001, 2500):
        message = pattern(size, size)
        parts = (size + 999) // 1000
        records = []
        for index in range(parts):
            piece = message[index * 1000:(index + 1) * 1000]
            flags = RELIABLE | (MULTIPART if parts > 1 else 0)
            records.append((flags, index, parts if parts > 1 else 1, 10 + index, 0, 0, piece))
        add("split-%d" % size, "split", b"".join(record(*r) for r in records), size=size, first=10,
            rec=records)

    # Frames.
    add("frame-fresh-ack-only", "frame", IDENTIFIER + bytes([FRAME, 0x5A, 0, 0, 0, 0xFF]), sender=0x5A,
        receiver=0, first=0, bits=bits_text([]), rec=[])
    assert frame(0x5A, 0, 0, [], []) == IDENTIFIER + bytes([FRAME, 0x5A, 0, 0, 0, 0xFF])
    records = [(SYSTEM | RELIABLE | SEQUENTIAL | COALESCED, 0, 1, 0, 1, 1, b"\x03\x07\x00\x00\x00"),
               (RELIABLE | SEQUENTIAL, 0, 1, 1, 2, 1, twenty)]
    add("frame-two-records", "frame", frame(0x21, 0x84, 5, [0, 0, 1, 1, 0, 1], records), sender=0x21,
        receiver=0x84, first=5, bits=bits_text([0, 0, 1, 1, 0, 1]), rec=records)

    # System messages, as a record's data.
    def system(case, datagram, **fields):
        add("system-" + case, "system", datagram, **fields)

    player = units_of("NORMAL_PLAYER_1")
    password = units_of("Secret")
    system("keepalive", b"\x00", type=0)
    system("connect", bytes([1]) + u32(0x80) + text(password) + sized(b"hello") + text(player) + sized(b"\x01\x02"),
           type=1, flags=0x80, password="u:" + "".join("%04x" % c for c in password),
           connectdata="h:" + hexs(b"hello"), name="u:" + "".join("%04x" % c for c in player), data="h:0102")
    system("connect-empty", bytes([1]) + u32(0) + text([]) + sized(b"") + text([]) + sized(b""), type=1, flags=0,
           password="u:-", connectdata="h:-", name="u:-", data="h:-")
    system("contact-new-peer", bytes([2]) + endpoint(LOOPBACK, 2302), type=2, address="e:127.0.0.1:2302")
    system("hello", bytes([3]) + u32(7), type=3, player=7)
    system("reachable", bytes([4]) + endpoint((10, 0, 0, 7), 65535) + bytes([1]), type=4,
           address="e:10.0.0.7:65535", reachable=1)
    system("unreachable", bytes([4]) + endpoint(LOOPBACK, 1) + bytes([0]), type=4, address="e:127.0.0.1:1",
           reachable=0)
    system("connect-reply", bytes([5]) + u32(0) + u32(1) + u32(3) + sized(b"reply"), type=5, result=0, host=1,
           player=3, data="h:" + hexs(b"reply"))
    system("connect-refused", bytes([5]) + u32(0x80158610) + u32(0) + u32(0) + sized(b""), type=5,
           result=0x80158610, host=0, player=0, data="h:-")
    system("create-player-with-address", bytes([6]) + u32(3) + bytes([0, 1]) + endpoint(LOOPBACK, 4000)
           + text(player) + sized(b"\x09"), type=6, player=3, host=0, address="e:127.0.0.1:4000",
           name="u:" + "".join("%04x" % c for c in player), data="h:09")
    system("create-player-host", bytes([6]) + u32(1) + bytes([1, 0]) + text([]) + sized(b""), type=6, player=1,
           host=1, name="u:-", data="h:-")
    system("create-group", bytes([7]) + u32(0x80000001) + text(units_of("G")) + sized(b"") + u32(2) + u32(1)
           + u32(3), type=7, player=0x80000001, name="u:0047", data="h:-", members="h:" + hexs(u32(1) + u32(3)))
    system("destroy-player", bytes([8]) + u32(3) + u32(4), type=8, player=3, reason=4)
    system("terminate", bytes([10]) + sized(b"bye"), type=10, data="h:" + hexs(b"bye"))
    system("peer-info-name", bytes([11]) + u32(2) + u32(1) + text(player), type=11, player=2, infoflags=1,
           name="u:" + "".join("%04x" % c for c in player))
    system("peer-info-both", bytes([11]) + u32(2) + u32(3) + text([0x41]) + sized(b"\x05\x06"), type=11, player=2,
           infoflags=3, name="u:0041", data="h:0506")
    system("peer-info-data", bytes([11]) + u32(9) + u32(2) + sized(b""), type=11, player=9, infoflags=2,
           data="h:-")
    return out


def main():
    with open(sys.argv[1], "w") as output:
        for line in cases():
            output.write(line + "\n")


if __name__ == "__main__":
    main()

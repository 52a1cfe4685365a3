#!/usr/bin/env python3
"""A hostile sender on 127.0.0.1 against a DirectPlay host and one of its
clients: garbage, truncated frames, frames from ports the session does not
know (CREATE_PLAYER and TERMINATE_SESSION among them, from a port that is
not the host's), reliable numbers far ahead, a flood of 1,000 enumeration
queries from one socket, and a sender the host never admits that sends
multi-part messages of 200,000 bytes. Prints one PASS or FAIL line per
check: the host answers that source at most ten times per started second
(counted from the first query to the last answer, since the host stamps
its answers when it takes the queries), it drops the unadmitted sender
before holding much of what it offered, and the resident size of the
runtime processes (the process trees of the given ids, the host's first)
stays bounded.

Usage: hostile.py HOST_PORT CLIENT_PORT HOST_PID PID... [--seed 9]
"""
import argparse
import os
import random
import socket
import struct
import time

GROWTH_LIMIT_KIB = 96 * 1024
# The unadmitted sender offers this much; the host's resident size may
# grow by at most a quarter of it meanwhile.
UNADMITTED_OFFER = 64 * 1000 * 1000
UNADMITTED_GROWTH_LIMIT_KIB = 16 * 1024
UNADMITTED_SECONDS = 40


def check(ok, name, detail=""):
    print(("PASS %s" % name) if ok else ("FAIL %s: %s" % (name, detail)), flush=True)
    return ok


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def frame(sender, records, receiver=0):
    body = bytearray(b"\x39\x45\x02" + bytes([sender, receiver]) + b"\x00\x00")
    for flags, reliable, sequential, data, *part in records:
        body.append(flags)
        if flags & 0x10:
            body += varint(part[0]) + varint(part[1])
        if flags & 0x02:
            body += varint(reliable)
        if flags & 0x04:
            body += varint(sequential) + varint(sequential)
        body += varint(len(data)) + data
    return bytes(body) + b"\xff"


def text(string):
    units = string.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def address_block(port):
    return bytes([16, 2]) + struct.pack(">H", port) + bytes([127, 0, 0, 1]) + bytes(8)


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def resident_kib(pids):
    """The largest resident size among the process trees of the ids."""
    largest = 0
    pending = list(pids)
    while pending:
        pid = pending.pop()
        pending += children(pid)
        try:
            with open("/proc/%d/status" % pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        largest = max(largest, int(line.split()[1]))
        except OSError:
            pass
    return largest


def read_varint(data, at):
    value = shift = 0
    while at < len(data):
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at
    return None, at


def unadmitted_sender(host, host_pid):
    """A connect request the host cannot read opens a connection; then
    multi-part messages, each waiting for a player that never comes. The
    sender keeps within the host's receive window, going back to what the
    host last acknowledged when it hears nothing for a while. The host's
    answer: a disconnect notice, long before it holds what was offered."""
    parts_per_message = 200
    total_parts = UNADMITTED_OFFER // 1000
    part = bytes(range(256)) * 3 + bytes(232)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(0.05)
    before = resident_kib([host_pid])
    largest = before
    s.sendto(frame(0x61, [(0x03, 0, 0, b"\x01")]), host)
    acknowledged = 1  # the host's next expected reliable number
    following = 1     # the next one to send
    quiet_since = time.monotonic()
    dropped = False
    start = sampled = time.monotonic()
    while not dropped and acknowledged <= total_parts and time.monotonic() - start < UNADMITTED_SECONDS:
        while following <= total_parts and following < acknowledged + 64:
            records = []
            for number in range(following, min(following + 8, total_parts + 1)):
                index = (number - 1) % parts_per_message
                records.append((0x12, number, 0, part, index, parts_per_message))
            s.sendto(frame(0x61, records), host)
            following += len(records)
        try:
            while True:
                data = s.recv(8192)
                if data == b"\x39\x45\x03":
                    dropped = True
                    break
                if len(data) > 5 and data[2] == 2:
                    first, _ = read_varint(data, 5)
                    if first is not None and first > acknowledged:
                        acknowledged = first
                        quiet_since = time.monotonic()
        except socket.timeout:
            pass
        if time.monotonic() - quiet_since > 0.2:
            following = acknowledged  # lost on the way: again from there
            quiet_since = time.monotonic()
        if time.monotonic() - sampled > 0.25:
            largest = max(largest, resident_kib([host_pid]))
            sampled = time.monotonic()
    s.close()
    largest = max(largest, resident_kib([host_pid]))
    check(dropped, "unadmitted-sender-dropped",
          "no disconnect notice; the host took %d of %d parts" % (acknowledged - 1, total_parts))
    check(before > 0 and largest - before < UNADMITTED_GROWTH_LIMIT_KIB, "unadmitted-sender-resident-bounded",
          "%d KiB before, %d KiB at most during" % (before, largest))
    print("hostile summary: the unadmitted sender had %d parts taken in %.2f s; the host's resident size "
          "%d KiB before, %d KiB at most during" % (acknowledged - 1, time.monotonic() - start, before, largest),
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host_port", type=int)
    parser.add_argument("client_port", type=int)
    parser.add_argument("pids", type=int, nargs="+")
    parser.add_argument("--seed", type=int, default=9)
    arguments = parser.parse_args()
    random_source = random.Random(arguments.seed)
    targets = [("127.0.0.1", arguments.host_port), ("127.0.0.1", arguments.client_port)]
    before = resident_kib(arguments.pids)

    def stray():
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        return s

    # Garbage, and truncated frames, from a few stray ports.
    strays = [stray() for _ in range(4)]
    session_frame = frame(0x44, [(0x0F, 0, 1, b"\x03\x07\x00\x00\x00")])
    for i in range(400):
        s = strays[i % len(strays)]
        for target in targets:
            garbage = bytes(random_source.randrange(256) for _ in range(random_source.randrange(1, 64)))
            s.sendto(garbage, target)
            s.sendto(b"\x39\x45" + garbage, target)
            s.sendto(session_frame[: random_source.randrange(1, len(session_frame))], target)
    # The host's messages from ports that are not the host's, and numbers
    # far ahead.
    create = b"\x06" + struct.pack("<I", 77) + b"\x01\x01" + address_block(9) + text("INTRUDER") + struct.pack("<I", 0)
    terminate = b"\x0a" + struct.pack("<I", 3) + b"bye"
    for s in strays:
        for target in targets:
            s.sendto(frame(0x55, [(0x0F, 0, 1, create), (0x0F, 1, 2, terminate)]), target)
            s.sendto(frame(0x56, [(0x0B, 4096, 0, b"\x00"), (0x0B, 0xFFFFFFFF, 0, b"\x00")]), target)
            s.sendto(frame(0x57, [(0x0F, 0, 1, create)], receiver=0x12), target)

    # A flood of enumeration queries from one socket.
    flood = stray()
    flood.setblocking(False)
    query = b"\x39\x45\x00\x00" + struct.pack("<I", 0) + struct.pack("<I", 0)
    answers = 0
    last_answer = None
    first = time.monotonic()
    for _ in range(1000):
        flood.sendto(query, targets[0])
        try:
            while True:
                flood.recv(8192)
                answers += 1
                last_answer = time.monotonic()
        except BlockingIOError:
            pass
    sent = time.monotonic()
    flood.settimeout(0.5)
    while True:
        try:
            flood.recv(8192)
            answers += 1
            last_answer = time.monotonic()
        except (socket.timeout, BlockingIOError):
            break
    end = last_answer if last_answer else sent
    started_seconds = int(end - first) + 1
    check(answers >= 1, "flood-answered", "no answer at all")
    check(answers <= 10 * started_seconds, "flood-answers-limited",
          "%d answers in %d started seconds" % (answers, started_seconds))
    print("hostile summary: %d answers to 1,000 queries in %.2f s" % (answers, end - first), flush=True)

    unadmitted_sender(targets[0], arguments.pids[0])

    after = resident_kib(arguments.pids)
    check(before > 0 and after - before < GROWTH_LIMIT_KIB, "resident-size-bounded",
          "%d KiB before, %d KiB after" % (before, after))
    for s in strays + [flood]:
        s.close()


if __name__ == "__main__":
    main()

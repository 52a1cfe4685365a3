#!/usr/bin/env python3
"""A UDP relay on 127.0.0.1 between DirectPlay peers and a host: each
source gets an upstream socket of its own towards the host (so the host
sees one relay port per client socket), and every datagram, either way, is
dropped with probability LOSS or held back and sent after the next one with
probability REORDER, from a seeded generator. It writes its port to
PORT_FILE, and the counts of what it forwarded, dropped and reordered to
PORT_FILE.stats when it ends (it ends on SIGTERM, or after LIMIT seconds).

Usage: relay.py PORT_FILE HOST_PORT [--loss 0.1] [--reorder 0.05]
                [--seed 5] [--limit 60]
"""
import argparse
import os
import random
import select
import signal
import socket
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("host_port", type=int)
    parser.add_argument("--loss", type=float, default=0.1)
    parser.add_argument("--reorder", type=float, default=0.05)
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--limit", type=float, default=60)
    arguments = parser.parse_args()

    random_source = random.Random(arguments.seed)
    host = ("127.0.0.1", arguments.host_port)
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", 0))
    upstream = {}  # client address -> socket towards the host
    downstream = {}  # that socket -> client address
    held = {}  # a socket's held-back datagram: (data, destination)
    counts = {"forwarded": 0, "dropped": 0, "reordered": 0}
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))

    temporary = arguments.port_file + ".new"
    with open(temporary, "w") as out:
        out.write("%d\n" % front.getsockname()[1])
    os.rename(temporary, arguments.port_file)

    def forward(sender, data, destination):
        roll = random_source.random()
        if roll < arguments.loss:
            counts["dropped"] += 1
            return
        if roll < arguments.loss + arguments.reorder and sender not in held:
            held[sender] = (data, destination)
            counts["reordered"] += 1
            return
        sender.sendto(data, destination)
        counts["forwarded"] += 1
        if sender in held:
            late, where = held.pop(sender)
            sender.sendto(late, where)
            counts["forwarded"] += 1

    start = time.monotonic()
    while not stopping and time.monotonic() - start < arguments.limit:
        sockets = [front] + list(downstream)
        ready, _, _ = select.select(sockets, [], [], 0.2)
        for ready_socket in ready:
            try:
                data, source = ready_socket.recvfrom(65536)
            except OSError:
                continue
            if ready_socket is front:
                if source not in upstream:
                    towards = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    towards.bind(("127.0.0.1", 0))
                    upstream[source] = towards
                    downstream[towards] = source
                forward(upstream[source], data, host)
            else:
                forward(front, data, downstream[ready_socket])
    with open(arguments.port_file + ".stats", "w") as out:
        out.write("forwarded=%d dropped=%d reordered=%d\n" % (counts["forwarded"], counts["dropped"],
                                                               counts["reordered"]))


if __name__ == "__main__":
    sys.exit(main())

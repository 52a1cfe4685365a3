#!/usr/bin/env python3
"""After the netinfo program: what it wrote (netinfo.txt in the game data
folder) against the host's own view, read from `ip -o -4 addr`,
/proc/net/route and /sys/class/net. Usage: netinfo_check.py WORK_FOLDER"""
import ipaddress
import os
import subprocess
import sys

NET = "/sys/class/net"
IFF_UP, IFF_BROADCAST, IFF_LOOPBACK, IFF_POINTOPOINT, IFF_MULTICAST = 0x1, 0x2, 0x8, 0x10, 0x1000
# ARPHRD types as Windows interface types.
WINDOWS_TYPES = {1: 6, 6: 9, 800: 9, 774: 15, 512: 23, 772: 24, 256: 28, 257: 28,
                 768: 131, 769: 131, 776: 131, 778: 131, 65534: 131, 801: 71, 803: 71}
failures = 0


def check(name, ok, detail=""):
    global failures
    if ok:
        print("PASS " + name)
    else:
        failures += 1
        print("FAIL %s: %s" % (name, detail))


def read(name, item):
    try:
        with open(os.path.join(NET, name, item)) as f:
            return f.read().strip()
    except OSError:
        return ""


def dotted(value):
    return str(ipaddress.IPv4Address(value))


def mask_of(prefix):
    return (0xFFFFFFFF << (32 - prefix)) & 0xFFFFFFFF if prefix else 0


def host_view():
    interfaces = {}
    for name in sorted(os.listdir(NET)):
        interfaces[name] = {
            "index": int(read(name, "ifindex")),
            "type": int(read(name, "type") or 0),
            "mtu": int(read(name, "mtu") or 0),
            "flags": int(read(name, "flags") or "0", 16),
            "operstate": read(name, "operstate"),
            "carrier": read(name, "carrier"),
            "address": read(name, "address").replace(":", ""),
            "rx_bytes": int(read(name, "statistics/rx_bytes") or 0),
            "addresses": [],
        }
    for line in subprocess.run(["ip", "-o", "-4", "addr"], capture_output=True, text=True).stdout.splitlines():
        words = line.split()
        name = words[1]
        network = ipaddress.IPv4Interface(words[3])
        interfaces[name]["addresses"].append((int(network.ip), network.network.prefixlen))
    routes = []
    with open("/proc/net/route") as f:
        for line in f.readlines()[1:]:
            words = line.split()
            flags = int(words[3], 16)
            if not flags & 1 or words[0] not in interfaces:
                continue
            swap = lambda text: int.from_bytes(int(text, 16).to_bytes(4, "little"), "big")
            routes.append((swap(words[1]), swap(words[7]), swap(words[2]), interfaces[words[0]]["index"],
                           4 if flags & 2 else 3))
    for name, item in interfaces.items():
        if item["flags"] & IFF_LOOPBACK and item["flags"] & IFF_UP:
            for address, prefix in item["addresses"]:
                routes.append((address & mask_of(prefix), mask_of(prefix), 0, item["index"], 3))
    return interfaces, routes


def best_route(routes, destination):
    best, best_length, fallback = None, -1, None
    for route in routes:
        if (destination ^ route[0]) & route[1]:
            continue
        if route[1] == 0:
            fallback = route
            continue
        length = bin(route[1]).count("1")
        if length > best_length:
            best, best_length = route, length
    return best or fallback


def main():
    path = os.path.join(sys.argv[1], "user/Grylhold/DataChanges/netinfo.txt")
    try:
        with open(path) as f:
            lines = [line.split() for line in f.read().splitlines() if line]
    except OSError as error:
        check("netinfo-written", False, str(error))
        return 1
    got = {}
    for words in lines:
        got.setdefault(words[0], []).append(words[1:])
    interfaces, routes = host_view()
    by_index = {item["index"]: (name, item) for name, item in interfaces.items()}

    expected = sorted((address, item["index"], prefix) for item in interfaces.values()
                      for address, prefix in item["addresses"])
    check("addresses-match-ip-addr",
          [(dotted(a), str(i), dotted(mask_of(p))) for a, i, p in expected] == [tuple(w) for w in got.get("addr", [])],
          "%s against %s" % (got.get("addr"), expected))

    want = sorted((dotted(d), dotted(m), dotted(g), str(i), str(t)) for d, m, g, i, t in routes)
    check("routes-match-proc-net-route", want == sorted(tuple(w) for w in got.get("route", [])),
          "%s against %s" % (got.get("route"), want))

    for words in got.get("best", []):
        route = best_route(routes, int(ipaddress.IPv4Address(words[0])))
        if route:
            ok = words[1:] == ["0", dotted(route[0]), dotted(route[1]), str(route[3])]
        else:
            ok = words[1:] == ["1232"]
        check("best-route-" + words[0], ok, "%s against %s" % (words, route))
    check("best-routes-asked", len(got.get("best", [])) == 2, str(got.get("best")))

    adapters = [(name, item) for name, item in interfaces.items() if not item["flags"] & IFF_LOOPBACK]
    check("adapters-result", got.get("adapters") == [["111" if adapters else "232"]],
          "%s with %d adapters" % (got.get("adapters"), len(adapters)))
    written = {words[0]: words[1:] for words in got.get("adapter", [])}
    check("adapters-listed", sorted(written) == sorted(name for name, _ in adapters),
          "%s against %s" % (sorted(written), [name for name, _ in adapters]))
    for name, item in adapters:
        gateway = 0
        for route in routes:
            if route[3] == item["index"] and route[4] == 4:
                gateway = route[2]
        first = item["addresses"][0] if item["addresses"] else (0, 0)
        want = [str(item["index"]), str(WINDOWS_TYPES.get(item["type"], 1)), item["address"] or "-",
                dotted(first[0]), dotted(mask_of(first[1])), dotted(gateway)]
        check("adapter-" + name, written.get(name) == want, "%s against %s" % (written.get(name), want))

    check("interface-count", got.get("interfaces") == [[str(len(interfaces))]], str(got.get("interfaces")))
    entries = {int(words[0]): words[1:] for words in got.get("ifentry", [])}
    check("ifentry-every-interface", sorted(entries) == sorted(by_index), "%s against %s" % (sorted(entries), sorted(by_index)))
    for index, (name, item) in by_index.items():
        words = entries.get(index)
        if not words:
            continue
        operational = item["flags"] & IFF_UP and (item["operstate"] == "up" or
                                                  (item["operstate"] == "unknown" and item["carrier"] == "1"))
        physical = item["address"] if item["address"] else "-"
        want = [name, str(WINDOWS_TYPES.get(item["type"], 1)), str(item["mtu"]), "5" if operational else "0", physical]
        rx_now = int(read(name, "statistics/rx_bytes") or 0)
        counted = rx_now >= 1 << 32 or int(words[5]) <= rx_now
        check("ifentry-" + name, words[:5] == want and counted and words[6] == str(len(name) + 1),
              "%s against %s, rx_bytes %d" % (words, want, rx_now))

    listed = sorted((words[0], words[1], words[2]) for words in got.get("iflist", []))
    want = []
    for item in interfaces.values():
        flags = item["flags"]
        windows = ((1 if flags & IFF_UP else 0) | (2 if flags & IFF_BROADCAST else 0) | (4 if flags & IFF_LOOPBACK else 0) |
                   (8 if flags & IFF_POINTOPOINT else 0) | (16 if flags & IFF_MULTICAST else 0))
        for address, prefix in item["addresses"]:
            want.append((str(windows), dotted(address), dotted(mask_of(prefix))))
    if want:
        check("interface-list", listed == sorted(want), "%s against %s" % (listed, sorted(want)))
    else:
        check("interface-list-empty-refused", got.get("iflist-error") == [["10022"]], str(got.get("iflist-error")))

    # /sys's flags leave out IFF_RUNNING; the operational state says it.
    up_link = any(not item["flags"] & IFF_LOOPBACK and item["flags"] & IFF_UP and
                  (item["operstate"] == "up" or item["carrier"] == "1") for item in interfaces.values())
    default = any(route[0] == 0 and route[1] == 0 for route in routes)
    check("is-network-alive", got.get("alive") == [["1", "1", "0"] if up_link and default else ["0", "0", "0"]],
          "%s; link up %s, default route %s" % (got.get("alive"), up_link, default))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

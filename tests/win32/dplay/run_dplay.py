#!/usr/bin/env python3
"""Runs DirectPlay programs as separate games, each packed and run by
run_packed.sh with a data folder of its own, all on 127.0.0.1. Like
run_net.sh: the ports are picked by the system and packed beside each
program as netdata/ports.ini ([test] with the program's settings), proxies
are cleared, and every process stops after LIMIT seconds at most (its
process group, by its own id). The programs tell this script when a step
is reached with a datagram to its control port ("scriptport"); it answers
on theirs ("goport").

Scenarios: pair (a host and a client), trio (a host and two clients, the
second joining through the first and then leaving), lossy (a relay that
loses and reorders datagrams between the client and the host, stopped
mid-session), hostile (hostile.py against both while they talk), dp4 (the
DirectPlay 4 pair, on its fixed port).

Prints every program's output, then its own PASS and FAIL lines; ends
with status 77 when every program ended with 77.

Usage: run_dplay.py RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE SCENARIO
                    HOST.exe CLIENT.exe [-- EMULATOR...]
"""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

LIMIT = 60
HERE = os.path.dirname(os.path.abspath(__file__))


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def check(ok, name, detail=""):
    print(("PASS %s" % name) if ok else ("FAIL %s: %s" % (name, detail)), flush=True)
    return ok


class Run:
    def __init__(self, arguments):
        self.run_packed, self.runtime, self.pack, self.key = arguments[:4]
        self.scenario = arguments[4]
        self.host_program, self.client_program = arguments[5:7]
        rest = arguments[7:]
        self.emulator = rest[1:] if rest[:1] == ["--"] else []
        self.work = tempfile.mkdtemp(prefix="qin-dplay-")
        self.control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.control.bind(("127.0.0.1", 0))
        self.script_port = self.control.getsockname()[1]
        self.processes = {}
        self.helpers = {}  # processes of this script's own, such as the relay
        self.go_ports = {}
        self.started = {}
        self.environment = {key: value for key, value in os.environ.items()
                            if key.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}

    def settings(self, name, values):
        folder = os.path.join(self.work, name, "netdata")
        os.makedirs(folder)
        go_port = free_udp_port()
        self.go_ports[name] = go_port
        with open(os.path.join(folder, "ports.ini"), "w") as ini:
            ini.write("[test]\n")
            for key, value in dict(values, goport=go_port, scriptport=self.script_port).items():
                ini.write("%s=%s\n" % (key, value))
        return folder

    def start(self, name, program, values, after_run=None):
        folder = self.settings(name, values)
        environment = dict(self.environment)
        if after_run:
            environment.update(after_run)
        output = open(os.path.join(self.work, name + ".out"), "w")
        command = ["bash", self.run_packed, self.runtime, self.pack, self.key, program, folder, "--"] + self.emulator
        self.processes[name] = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=environment,
                                                start_new_session=True)
        self.started[name] = time.monotonic()

    def stop(self, name):
        """Ends the process group of that process: asked first, so that
        run_packed.sh clears its folder, then made."""
        process = self.processes.get(name) or self.helpers.get(name)
        if not process or process.poll() is not None:
            return
        for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, None)):
            try:
                os.killpg(process.pid, sig)
            except OSError:
                pass
            try:
                process.wait(timeout=grace)
                return
            except subprocess.TimeoutExpired:
                pass

    def guard(self):
        for name, process in list(self.processes.items()) + list(self.helpers.items()):
            if process.poll() is None and time.monotonic() - self.started[name] > LIMIT:
                print("%s ran past %d s; stopped" % (name, LIMIT), flush=True)
                self.stop(name)

    def wait_token(self, token):
        """A step a program reports; false after the hang guard."""
        start = time.monotonic()
        self.control.settimeout(0.2)
        while time.monotonic() - start < LIMIT:
            self.guard()
            try:
                data = self.control.recv(256)
            except socket.timeout:
                if all(process.poll() is not None for process in self.processes.values()):
                    return False
                continue
            if data.decode(errors="replace") == token:
                return True
        return False

    def wait_tokens(self, tokens):
        """Steps several programs report, in any order; false after the
        hang guard."""
        remaining = set(tokens)
        start = time.monotonic()
        self.control.settimeout(0.2)
        while remaining and time.monotonic() - start < LIMIT:
            self.guard()
            try:
                data = self.control.recv(256)
            except socket.timeout:
                if all(process.poll() is not None for process in self.processes.values()):
                    return False
                continue
            remaining.discard(data.decode(errors="replace"))
        return not remaining

    def send_token(self, name, token):
        self.control.sendto(token.encode(), ("127.0.0.1", self.go_ports[name]))

    def wait_exit(self, name):
        process = self.processes[name]
        while process.poll() is None:
            self.guard()
            time.sleep(0.05)
        return process.returncode

    def finish(self):
        for name in list(self.processes) + list(self.helpers):
            self.stop(name)
        ok = True
        for name, process in self.processes.items():
            print("--- %s (status %s)" % (name, process.returncode), flush=True)
            with open(os.path.join(self.work, name + ".out")) as output:
                sys.stdout.write(output.read())
            ok = ok and process.returncode == 77
        sys.stdout.flush()
        shutil.rmtree(self.work, ignore_errors=True)
        return ok


def pair(run, host_port):
    run.start("host", run.host_program, dict(hostport=host_port, clients=1))
    if not check(run.wait_token("host-ready"), "host-ready"):
        return False
    run.start("client", run.client_program, dict(hostport=host_port, role=1, peers=2))
    run.wait_exit("client")
    run.send_token("host", "finish")
    run.wait_exit("host")
    return True


def trio(run, host_port):
    run.start("host", run.host_program, dict(hostport=host_port, clients=2))
    if not check(run.wait_token("host-ready"), "host-ready"):
        return False
    run.start("client1", run.client_program, dict(hostport=host_port, role=1, peers=3))
    # The second joins a session that already has a client: through it.
    if not check(run.wait_token("client1-joined"), "first-client-joined"):
        return False
    run.start("client2", run.client_program, dict(hostport=host_port, role=2, peers=3, leave=1))
    saw_three = check(run.wait_tokens({"client1-checked-three", "host-checked-clients"}), "all-saw-three")
    run.send_token("client2", "may-leave")
    run.wait_exit("client2")
    run.wait_exit("client1")
    run.send_token("host", "finish")
    run.wait_exit("host")
    return saw_three


def lossy(run, host_port):
    messages = dict(messages=300, bigs=30, looses=30)
    run.start("host", run.host_program, dict(messages, hostport=host_port, clients=1, destroy=0, waitfinish=1))
    if not check(run.wait_token("host-ready"), "host-ready"):
        return False
    port_file = os.path.join(run.work, "relay.port")
    relay = subprocess.Popen([sys.executable, os.path.join(HERE, "relay.py"), port_file, str(host_port),
                              "--limit", str(LIMIT)], start_new_session=True)
    run.helpers["relay"] = relay
    run.started["relay"] = time.monotonic()
    start = time.monotonic()
    while not os.path.exists(port_file) and time.monotonic() - start < 10:
        time.sleep(0.05)
    if not check(os.path.exists(port_file), "relay-started"):
        return False
    with open(port_file) as port:
        relay_port = int(port.read())
    run.start("client", run.client_program, dict(messages, hostport=relay_port, role=1, peers=2, lossy=1))
    # The relay goes once the host's own messages have all arrived too.
    if check(run.wait_tokens({"stop-relay", "host-sent-all"}), "client-asked-to-stop-the-relay"):
        relay.send_signal(signal.SIGTERM)
        relay.wait()
        with open(port_file + ".stats") as stats:
            counts = dict(item.split("=") for item in stats.read().split())
        print("relay summary: %s" % " ".join("%s=%s" % item for item in sorted(counts.items())), flush=True)
        check(int(counts["dropped"]) > 0 and int(counts["reordered"]) > 0, "relay-lost-and-reordered",
              str(counts))
        run.send_token("client", "relay-stopped")
    run.wait_exit("client")
    run.send_token("host", "finish")
    run.wait_exit("host")
    return True


def hostile(run, host_port):
    client_port = free_udp_port()
    expect_one = {"QIN_AFTER_RUN": os.path.join(HERE, "connections_logged.sh"), "QIN_EXPECT_CONNECTIONS": "1"}
    # The host's second connection is the sender it never admits.
    expect_two = dict(expect_one, QIN_EXPECT_CONNECTIONS="2")
    run.start("host", run.host_program, dict(hostport=host_port, clients=1, hostile=1), expect_two)
    if not check(run.wait_token("host-ready"), "host-ready"):
        return False
    run.start("client", run.client_program, dict(hostport=host_port, clientport=client_port, role=1, peers=2,
                                                 hostile=1), expect_one)
    if not check(run.wait_token("session-ready"), "session-ready"):
        return False
    pids = [str(run.processes[name].pid) for name in ("host", "client")]
    result = subprocess.run([sys.executable, os.path.join(HERE, "hostile.py"), str(host_port), str(client_port)] + pids,
                            timeout=LIMIT)
    check(result.returncode == 0, "hostile-sender-ran")
    run.send_token("host", "hostile-done")
    run.send_token("client", "hostile-done")
    run.wait_exit("client")
    run.send_token("host", "finish")
    run.wait_exit("host")
    return True


def dp4(run, _):
    # The session's application GUID is this run's own: a suite running
    # beside this one on the machine finds only its own session.
    application = dict(application=random.randrange(1, 0x7FFFFFFF))
    run.start("host", run.host_program, application)
    if not check(run.wait_token("host-ready"), "host-ready"):
        return False
    run.start("client", run.client_program, application)
    run.wait_exit("client")
    run.send_token("host", "finish")
    run.wait_exit("host")
    return True


def main():
    # Ended from outside (ctest's own time-out): the programs go too, and
    # the work folder with them.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    run = Run(sys.argv[1:])
    scenario = {"pair": pair, "trio": trio, "lossy": lossy, "hostile": hostile, "dp4": dp4}[run.scenario]
    try:
        completed = scenario(run, free_udp_port())
    finally:
        ok = run.finish()
    sys.exit(77 if ok and completed else 1)


if __name__ == "__main__":
    main()

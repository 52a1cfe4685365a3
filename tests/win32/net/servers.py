#!/usr/bin/env python3
"""Local servers for the network programs. Each listens on 127.0.0.1 at a
port the system picks, writes that port to a file, serves at most a fixed
number of connections and ends after a time limit, whichever comes first.

  servers.py closer PORT_FILE   TCP: reads what comes within half a second
                                (at most 16 bytes) and closes.
  servers.py http PORT_FILE [--tls CERT KEY]
                                HTTP/1.1 (or HTTPS) with the paths below.
"""
import argparse
import os
import socket
import ssl
import sys
import threading
import time

HUGE = 65 << 20  # one MiB past the runtime's body limit

# Responses sent as these bytes, then the connection closes: three end inside
# their header block (no empty line ends it), one in a body short of its
# length, and two are whole (one without a single header line).
CUT = {
    "/cut-after-status": b"HTTP/1.1 200 OK\r\n",
    "/cut-after-header": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n",
    "/cut-inside-header": b"HTTP/1.1 200 OK\r\nContent-Type: text/pl",
    "/cut-in-body": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nhalf",
    "/whole": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nwhole",
    "/no-headers": b"HTTP/1.0 200 OK\r\n\r\nbare",
}


def listen():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    return server


def announce(server, port_file):
    temporary = port_file + ".new"
    with open(temporary, "w") as out:
        out.write("%d\n" % server.getsockname()[1])
    os.rename(temporary, port_file)


def closer(connection):
    connection.settimeout(0.5)
    try:
        connection.recv(16)
    except OSError:
        pass
    connection.close()


def read_request(stream):
    """The request line, the header lines as sent, and the body."""
    line = stream.readline(65536)
    if not line:
        return None
    headers = []
    length = 0
    while True:
        header = stream.readline(65536)
        if header in (b"\r\n", b"\n", b""):
            break
        headers.append(header.rstrip(b"\r\n"))
        name, _, value = header.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    body = stream.read(length) if length else b""
    return line.rstrip(b"\r\n"), headers, body


def respond(stream, status, headers, body, port):
    reason = {200: "OK", 302: "Found", 404: "Not Found"}.get(status, "Status")
    lines = ["HTTP/1.1 %d %s" % (status, reason)] + headers
    if body is not None:
        lines.append("Content-Length: %d" % len(body))
    lines.append("Connection: close")
    stream.write(("\r\n".join(lines) + "\r\n\r\n").encode())
    if body:
        stream.write(body)
    stream.flush()


def http(connection, port, tls):
    if tls:
        try:
            connection = tls.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            connection.close()
            return
    connection.settimeout(60)
    stream = connection.makefile("rwb")
    try:
        request = read_request(stream)
        if not request:
            return
        line, headers, body = request
        method, path, _ = line.split(b" ", 2)
        path = path.decode()
        if path.startswith("/echo") or path == "/":
            text = line + b"\n" + b"\n".join(headers) + b"\n\n" + body
            respond(stream, 200, ["Content-Type: text/plain"], text, port)
        elif path == "/missing":
            respond(stream, 404, ["Content-Type: text/plain"], b"no such page", port)
        elif path == "/redirect-http":
            respond(stream, 302, ["Location: http://127.0.0.1:%d/echo/redirected" % port], b"", port)
        elif path == "/redirect-file":
            respond(stream, 302, ["Location: file:///etc/hostname"], b"", port)
        elif path == "/redirect-ftp":
            respond(stream, 302, ["Location: ftp://127.0.0.1:%d/file" % port], b"", port)
        elif path == "/long-length":
            # Announced, never sent: only a HEAD request is made of it.
            respond(stream, 200, ["Content-Length: 99999999999"], None, port)
        elif path == "/stall":
            # Headers, then nothing: the client's receive time-out must end
            # the request long before this server gives up on it.
            respond(stream, 200, ["Content-Length: 100"], None, port)
            time.sleep(30)
        elif path in CUT:
            # The close is the only end a client sees.
            stream.write(CUT[path])
            stream.flush()
        elif path == "/huge":
            respond(stream, 200, ["Content-Length: %d" % HUGE], None, port)
            stream.flush()
            send_zeros(stream, HUGE)
        elif path == "/huge-unannounced":
            stream.write(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            send_zeros(stream, HUGE)
        else:
            respond(stream, 404, [], b"", port)
    except (OSError, ValueError, ssl.SSLError):
        pass
    finally:
        try:
            stream.close()
            connection.close()
        except OSError:
            pass


def send_zeros(stream, size):
    block = bytes(1 << 16)
    while size > 0:
        part = block[: min(size, len(block))]
        stream.write(part)
        size -= len(part)
    stream.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["closer", "http"])
    parser.add_argument("port_file")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=300)
    options = parser.parse_args()

    # The time limit holds whatever the connections do.
    threading.Timer(options.seconds, lambda: os._exit(0)).start()
    tls = None
    if options.tls:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(*options.tls)
    server = listen()
    port = server.getsockname()[1]
    announce(server, options.port_file)
    workers = []
    for _ in range(options.connections):
        connection, _ = server.accept()
        if options.mode == "closer":
            worker = threading.Thread(target=closer, args=(connection,), daemon=True)
        else:
            worker = threading.Thread(target=http, args=(connection, port, tls), daemon=True)
        worker.start()
        workers.append(worker)
    for worker in workers:
        worker.join(timeout=35)
    os._exit(0)


if __name__ == "__main__":
    main()

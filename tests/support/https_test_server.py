#!/usr/bin/env python3
"""Local web servers for the web clients' tests, around one test command.

    https_test_server.py --routes ROUTES.json [--routes MORE.json ...] [--files DIR] -- COMMAND [ARGS...]

Makes a throwaway test certificate authority and a server certificate it signs
for 127.0.0.1, starts three servers on free ports of 127.0.0.1 and runs COMMAND
with these variables set:

    QX_TEST_HTTPS_PORT            HTTPS with the test authority's certificate
    QX_TEST_HTTPS_UNTRUSTED_PORT  HTTPS with a certificate from a second
                                  authority that nothing trusts
    QX_TEST_HTTP_PORT             plain HTTP
    QX_WINE_CA_DIR                a folder holding only the test authority's
                                  certificate: the Wine runner's trust store

All three answer from the same routes. The exit code is COMMAND's.

ROUTES.json is a list of replies, each chosen by method and path (the query
included, matched exactly):

    {"method": "GET", "path": "/api/v1/clans/me",
     "status": 200,                      # default 200
     "body": "{...}",                    # text, sent as UTF-8
     "fill": {"size": N, "prefix": "\"", "byte": "x", "suffix": "\""},
                                         # or a body of exactly N bytes
     "file": "name",                     # or a file below --files DIR
     "headers": {"Location": "/x"},      # extra reply headers
     "delay_ms": 3000,                   # wait before answering
     "length": 100,                      # Content-Length to announce instead
                                         # of the body's own
     "byte_interval_ms": 100,            # send the body a byte at a time
     "hold_ms": 20000,                   # keep the connection this long after
                                         # the body, sending nothing
     "cut": true}                        # close the connection at once after
                                         # the body (with "length": a body cut
                                         # short, no TLS close_notify)

A route may instead hold "replies": a list of replies with the fields above
but method and path, answered in turn; the last one answers every request
after it. So a service's state can change between two requests (the squad
reloaded after an action).

Several routes files are merged in order; a later route of the same method and
path replaces the earlier one.

A request no route names gets 404 with {"error":"not_found"}. Every request is
recorded; GET /qx-test/requests answers with the list so far (method, path,
headers, body as text) and is itself not recorded.
"""

import argparse
import http.server
import json
import os
import shutil
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

REQUESTS_PATH = "/qx-test/requests"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_authority(folder, name):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", f"/CN={name}", "-keyout", f"{name}.key", "-out", f"{name}.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def make_server_certificate(folder, authority, name):
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", f"{name}.key", "-out", f"{name}.csr", cwd=folder)
    with open(os.path.join(folder, f"{name}.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  # Wine matches the host name against DNS names only.
                  "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n")
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{authority}.pem",
            "-CAkey", f"{authority}.key", "-CAcreateserial", "-days", "2",
            "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=folder)


class Routes:
    def __init__(self, routes, files):
        self.routes = {(r["method"], r["path"]): r for r in routes}
        self.files = files
        self.lock = threading.Lock()
        self.requests = []
        self.turns = {}  # requests answered so far per route with "replies"

    def reply_for(self, route):
        """The route itself, or its next reply in turn."""
        replies = route.get("replies")
        if not replies:
            return route
        key = (route["method"], route["path"])
        with self.lock:
            turn = self.turns.get(key, 0)
            self.turns[key] = turn + 1
        return replies[min(turn, len(replies) - 1)]

    def body_of(self, route):
        if "fill" in route:
            fill = route["fill"]
            prefix = fill.get("prefix", "").encode()
            suffix = fill.get("suffix", "").encode()
            middle = fill["size"] - len(prefix) - len(suffix)
            return prefix + fill.get("byte", "x").encode() * middle + suffix
        if "file" in route:
            with open(os.path.join(self.files, route["file"]), "rb") as f:
                return f.read()
        return route.get("body", "").encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def answer(self):
        routes = self.server.routes
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.command == "GET" and self.path == REQUESTS_PATH:
            with routes.lock:
                self.reply(200, json.dumps(routes.requests).encode(), {})
            return
        with routes.lock:
            routes.requests.append({
                "method": self.command,
                "path": self.path,
                "headers": {k: v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
        route = routes.routes.get((self.command, self.path))
        if route is None:
            self.reply(404, b'{"error":"not_found"}', {})
            return
        route = routes.reply_for(route)
        if route.get("delay_ms"):
            time.sleep(route["delay_ms"] / 1000.0)
        self.reply(route.get("status", 200), routes.body_of(route), route.get("headers", {}), route)

    def reply(self, status, body, headers, route=None):
        route = route or {}
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            if status not in (204, 304):
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(route.get("length", len(body))))
            self.end_headers()
            if status not in (204, 304):
                interval = route.get("byte_interval_ms")
                if interval:
                    for i in range(len(body)):
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                        time.sleep(interval / 1000.0)
                else:
                    self.wfile.write(body)
            if route.get("hold_ms"):
                self.wfile.flush()
                time.sleep(route["hold_ms"] / 1000.0)
                self.close_connection = True
            if route.get("cut"):
                self.wfile.flush()
                self.close_connection = True
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client gave up first (a time-out test)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, routes, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.routes = routes
        self.context = context

    def get_request(self):
        sock, address = super().get_request()
        if self.context is not None:
            # The handshake runs in the request's thread, not the listener's.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def finish_request(self, request, client_address):
        if self.context is not None:
            try:
                request.do_handshake()
            except (ssl.SSLError, OSError):
                return  # a client that refused the certificate
        super().finish_request(request, client_address)


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key"))
    return context


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--routes", required=True, action="append")
    parser.add_argument("--files", default=".")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")
    merged = []
    for name in args.routes:
        with open(name) as f:
            merged.extend(json.load(f))
    routes = Routes(merged, args.files)

    folder = tempfile.mkdtemp(prefix="qx-https-")
    servers = []
    try:
        make_authority(folder, "test-ca")
        make_authority(folder, "untrusted-ca")
        make_server_certificate(folder, "test-ca", "server")
        make_server_certificate(folder, "untrusted-ca", "untrusted-server")
        servers = [Server(routes, tls_context(folder, "server")),
                   Server(routes, tls_context(folder, "untrusted-server")),
                   Server(routes, None)]
        for server in servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        env = dict(os.environ)
        env["QX_TEST_HTTPS_PORT"] = str(servers[0].server_address[1])
        env["QX_TEST_HTTPS_UNTRUSTED_PORT"] = str(servers[1].server_address[1])
        env["QX_TEST_HTTP_PORT"] = str(servers[2].server_address[1])
        trusted = os.path.join(folder, "trusted")
        os.mkdir(trusted)
        shutil.copy(os.path.join(folder, "test-ca.pem"), os.path.join(trusted, "ca-certificates.crt"))
        env["QX_WINE_CA_DIR"] = trusted
        sys.stdout.flush()
        return subprocess.call(command, env=env)
    finally:
        for server in servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

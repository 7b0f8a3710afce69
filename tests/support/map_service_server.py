#!/usr/bin/env python3
"""A local HTTPS map service for the Windows tests of the map downloads.

Publishes one map folder as the revision of "production/<map>" and answers a
few paths that misbehave on purpose:

  /api/v1/map-assets/production/<map>/manifest      the manifest
  /api/v1/map-assets/production/objects/<hash>/<f>  the revision's files
  /bytes/<n>       n bytes, with their length
  /redirect        301 to /bytes/5
  /missing         404
  /stall           says 100 bytes, sends 10, then nothing
  /trickle         says 40 bytes, sends one every 100 ms

Usage: map_service_server.py MAP_FOLDER MAP_NAME CERT KEY PORT_FILE [CERT2 KEY2]
The port it listens on (127.0.0.1, chosen by the system) is written to
PORT_FILE once it accepts connections; it serves until it is killed. With a
second certificate it also serves the same paths on a second port under that
certificate, written to PORT_FILE after the first, for clients that must
refuse it.
"""
import hashlib
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

FILES = ("land", "tagmap2", "start_script", "geometry.qfg")


def publish(folder, name):
    files = []
    for file in FILES:
        path = os.path.join(folder, file)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files.append((file, f.read()))
    map_hash = hashlib.sha256(b"".join(body for _, body in files)).hexdigest()
    manifest = "QUARRIX-MAP-1\n%s\n%s\n0\n" % (name, map_hash)
    for file, body in files:
        manifest += "%s %s %d\n" % (file, hashlib.sha256(body).hexdigest(), len(body))
    routes = {"/api/v1/map-assets/production/%s/manifest" % name: manifest.encode()}
    for file, body in files:
        routes["/api/v1/map-assets/production/objects/%s/%s" % (map_hash, file)] = body
    return routes


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = {}

    def log_message(self, format, *args):
        sys.stderr.write("map service: %s\n" % (format % args))

    def head(self, status, length, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(length))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()

    def do_GET(self):
        path = self.path
        if path in self.routes:
            body = self.routes[path]
            self.head(200, len(body))
            self.wfile.write(body)
        elif path.startswith("/bytes/") and path[7:].isdigit():
            body = b"x" * int(path[7:])
            self.head(200, len(body))
            self.wfile.write(body)
        elif path == "/redirect":
            self.head(301, 0, [("Location", "/bytes/5")])
        elif path == "/stall":
            self.head(200, 100)
            self.wfile.write(b"s" * 10)
            self.wfile.flush()
            time.sleep(20)
        elif path == "/trickle":
            self.head(200, 40)
            for _ in range(40):
                self.wfile.write(b"t")
                self.wfile.flush()
                time.sleep(0.1)
        else:
            self.head(404, 0)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # HTTPServer's own looks the host name up, which can hang without DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def listen(cert, key):
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def main():
    folder, name, cert, key, port_file = sys.argv[1:6]
    Handler.routes = publish(folder, name)
    servers = [listen(cert, key)]
    if len(sys.argv) > 7:
        servers.append(listen(sys.argv[6], sys.argv[7]))
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(" ".join(str(server.server_address[1]) for server in servers) + "\n")
    os.replace(port_file + ".tmp", port_file)
    try:
        servers[0].serve_forever()
    except (KeyboardInterrupt, BrokenPipeError):
        pass


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs a command beside a local map service: the servers of
tests/support/https_test_server.py answering the replies of
map_service_replies.json and publishing one map folder as the revision of
"production/<map>":

    map_service.py MAP_FOLDER MAP_NAME -- COMMAND [ARGS...]

  /api/v1/map-assets/production/<map>/manifest      the manifest
  /api/v1/map-assets/production/objects/<hash>/<f>  the revision's files
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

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
    routes = [{"method": "GET", "path": "/api/v1/map-assets/production/%s/manifest" % name, "body": manifest}]
    for file, _ in files:
        routes.append({"method": "GET", "path": "/api/v1/map-assets/production/objects/%s/%s" % (map_hash, file),
                       "file": file})
    return routes


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit(__doc__)
    folder, name, command = sys.argv[1], sys.argv[2], sys.argv[4:]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "map_service_replies.json")) as f:
        routes = json.load(f) + publish(folder, name)
    with tempfile.NamedTemporaryFile("w", suffix=".json", prefix="qx-map-service-", delete=False) as f:
        json.dump(routes, f)
    try:
        return subprocess.call([sys.executable, os.path.join(here, "..", "support", "https_test_server.py"),
                                "--routes", f.name, "--files", folder, "--", *command])
    finally:
        os.unlink(f.name)


if __name__ == "__main__":
    sys.exit(main())

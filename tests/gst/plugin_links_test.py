#!/usr/bin/env python3
"""The plugin links GStreamer's core and plugins-base libraries only: every
GStreamer library ldd finds for it belongs to one of those two packages.

Usage: plugin_links_test.py LIBGSTORVANE_SO
"""
import os
import subprocess
import sys

ALLOWED = {"libgstreamer1.0-0", "libgstreamer-plugins-base1.0-0"}

plugin = sys.argv[1]
libraries = []
for line in subprocess.run(["ldd", plugin], check=True, capture_output=True, text=True).stdout.splitlines():
    parts = line.split()
    if len(parts) >= 3 and parts[0].startswith("libgst") and parts[1] == "=>":
        libraries.append(parts[2])
failures = 0
for library in libraries:
    found = subprocess.run(["dpkg", "-S", os.path.realpath(library)], capture_output=True, text=True)
    package = found.stdout.split(":")[0] if found.returncode == 0 else "no package"
    ok = package in ALLOWED
    failures += not ok
    print(("ok      " if ok else "FAILED  ") + f"{os.path.basename(library)} from {package}")
if not libraries:
    print("FAILED  ldd shows no GStreamer library")
    failures += 1
print(f"{len(libraries) - failures if libraries else 0} passed, {failures} failed")
sys.exit(1 if failures else 0)

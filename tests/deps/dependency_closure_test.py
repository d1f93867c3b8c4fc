#!/usr/bin/env python3
"""Nothing the project installs brings in a module-music player or decoder.

Takes every package scripts/install-deps.sh names, follows their hard
dependencies (apt-cache depends --recurse, without recommends, suggests and
the like, as the script installs them), reads the description of every
package reached (apt-cache show) and fails on any that Debian describes as
playing, decoding or tracking module music.

Usage: dependency_closure_test.py INSTALL_DEPS_SCRIPT [EXTRA_PACKAGE...]
(extra packages join the list: for trying a package before adding it)
"""
import os
import re
import subprocess
import sys
import tempfile

# What a description says of a module-music player, decoder or tracker:
# the words for the music itself, or a list of the tracker formats.
MODULE_MUSIC = re.compile(
    r"\b(module|tracker|tracked|chiptune)[ -](music|files?|formats?|songs?|player|playback|replay)"
    r"|\bmusic (modules?|trackers?)\b"
    r"|\bmod(ule)? music\b",
    re.IGNORECASE)
TRACKER_FORMATS = {"mod", "s3m", "xm", "it", "mtm", "669", "med", "okt", "psm", "j2b", "umx", "stm", "ult", "far"}
FORMAT_WORD = re.compile(r"\b[0-9a-z]{2,3}\b", re.IGNORECASE)
# Words that, next to a format list, make it one of tracker formats.
MUSIC_WORD = re.compile(r"\b(music|tracker|songs?|audio|sound)\b", re.IGNORECASE)


def describes_module_music(description):
    if MODULE_MUSIC.search(description):
        return True
    # "IT" and "MOD" alone are ordinary words: only an upper-case list of
    # at least three tracker formats next to a word about music counts.
    formats = {w.lower() for w in FORMAT_WORD.findall(description) if w.isupper() or w.isdigit()}
    return len(formats & TRACKER_FORMATS) >= 3 and MUSIC_WORD.search(description) is not None


def self_check():
    """The matcher on descriptions written for the purpose, both ways."""
    cases = [
        ("library for decoding module music files", True),
        ("Plays tracker music in the MOD, S3M, XM and IT formats", True),
        ("music tracker for composing chiptune songs", True),
        ("module music library -- shared library", True),
        ("decoder for MOD, S3M, XM and IT music", True),
        ("Qt 6 base development files", False),
        ("GStreamer plugins from the base set", False),
        ("kernel module loader", False),
        ("Python 3 module for numerical arrays; it has many uses", False),
        ("sound server (modules for network audio)", False),
    ]
    wrong = [text for text, flagged in cases if describes_module_music(text) != flagged]
    for text in wrong:
        print(f"FAILED  the description matcher is wrong about: {text!r}")
    return not wrong


def listed_packages(script):
    text = open(script).read()
    body = re.search(r"^packages=\((.*?)^\)", text, re.DOTALL | re.MULTILINE)
    if body is None:
        raise SystemExit(f"{script}: no packages=( ... ) list")
    words = re.sub(r"#.*", "", body.group(1)).split()
    return [w for w in words if w]


def apt_cache(*arguments):
    # apt-cache rebuilds its package cache on every call where the system
    # keeps none; one kept for the run makes the later calls quick.
    cache = os.path.join(SCRATCH, "pkgcache.bin")
    return subprocess.run(["apt-cache", "-o", f"Dir::Cache::pkgcache={cache}",
                           "-o", f"Dir::Cache::srcpkgcache={cache}.src", *arguments],
                          capture_output=True, text=True)


def closure(packages):
    result = apt_cache("depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
                       "--no-breaks", "--no-replaces", "--no-enhances", *packages)
    if result.returncode != 0:
        raise SystemExit("apt-cache depends failed: " + result.stderr.strip())
    out = result.stdout
    # Each package reached starts a line of its own; <name> is virtual.
    return {line.strip() for line in out.splitlines()
            if line and not line[0].isspace() and not line.startswith("<")}


def descriptions(packages):
    found = {}
    names = sorted(packages)
    for start in range(0, len(names), 2000):
        result = apt_cache("show", "--no-all-versions", *names[start:start + 2000])
        for record in result.stdout.split("\n\n"):
            name = re.search(r"^Package: (\S+)", record, re.MULTILINE)
            text = re.search(r"^Description(?:-[a-zA-Z_]+)?: (.*(?:\n .*)*)", record, re.MULTILINE)
            if name and text:
                found[name.group(1)] = text.group(1)
    return found


def main():
    script, extra = sys.argv[1], sys.argv[2:]
    ok = self_check()
    packages = listed_packages(script) + extra
    reached = closure(packages)
    missing = [p for p in packages if p not in reached]
    if missing:
        print("FAILED  apt knows nothing of: " + " ".join(missing) + " (run apt-get update)")
        ok = False
    texts = descriptions(reached)
    unread = sorted(p.split(":")[0] for p in reached if p.split(":")[0] not in texts)
    flagged = sorted(name for name, text in texts.items() if describes_module_music(text))
    for name in flagged:
        print(f"FAILED  {name} plays, decodes or tracks module music: {texts[name].splitlines()[0]}")
    print(f"{len(packages)} packages listed, {len(reached)} in their closure, {len(texts)} descriptions read"
          + (f", none for {' '.join(unread)}" if unread else ""))
    ok = ok and not flagged
    print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
    return 0 if ok else 1


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as SCRATCH:
        sys.exit(main())

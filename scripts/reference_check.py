#!/usr/bin/env python3
"""Plays the shared reference sets (behaviours, songs and converted) with orvane
and checks the result against
the list of cases known to differ (tests/reference/known_differences.tsv).

    scripts/reference_check.py ORVANE [REFERENCE_DIR]

Fails (exit 1) when a case off the list differs, when a listed case now
agrees (the list must stay true), when a listed case is not in the sets, or
when our render of any case clips (reaches full scale) where the reference
render does not.
REFERENCE_DIR defaults to $ORVANE_REFERENCE_DIR, then ../shared/reference
beside the checkout. When no reference set is found the check is skipped
with a note (exit 0), since the set lives outside the repository.
"""
import array
import gzip
import json
import os
import statistics
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KNOWN = os.path.join(ROOT, "tests", "reference", "known_differences.tsv")


def find_reference(argv):
    candidates = argv[2:3] + [os.environ.get("ORVANE_REFERENCE_DIR", ""),
                              os.path.join(ROOT, "..", "shared", "reference")]
    for c in candidates:
        if c and os.path.isfile(os.path.join(c, "compare")):
            return os.path.abspath(c)
    return None


def read_known():
    known = {}
    with open(KNOWN, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            name, _, reason = line.partition("\t")
            known[name.strip()] = reason.strip()
    return known


def full_scale_samples(path):
    """How many samples of a 16-bit PCM WAV (plain or gzip) sit at full scale."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        return 0
    bits, pos = 0, 12
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            bits = struct.unpack_from("<H", body, 14)[0]
        elif tag == b"data":
            if bits != 16:
                return 0
            data = array.array("h", body[:len(body) & ~1])
            if sys.byteorder != "little":
                data.byteswap()
            return data.count(32767) + data.count(-32768)
        pos += 8 + size + (size & 1)
    return 0


def clipping_problems(results, kept):
    """Cases where our render reaches full scale and the reference's never does."""
    problems = []
    for r in results:
        ours = os.path.join(kept, r["name"] + ".ours.wav")
        theirs = os.path.join(r["set"], r["name"] + ".wav.gz")
        if not (os.path.isfile(ours) and os.path.isfile(theirs)):
            continue
        clipped = full_scale_samples(ours)
        if clipped and not full_scale_samples(theirs):
            problems.append(f"{r['name']}: our render clips ({clipped} samples at full scale) "
                            "where the reference does not")
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    orvane = os.path.abspath(argv[1])
    reference = find_reference(argv)
    if reference is None:
        print("reference check: no reference set found; skipped")
        return 0
    # Synthetic behaviours, real songs and our converters' output (PSM and
    # J2B files rendered through conversion), each under the same rule.
    sets = [os.path.join(reference, s) for s in ("behaviours", "songs", "converted")
            if os.path.isfile(os.path.join(reference, s, "manifest.tsv"))]
    kept = tempfile.TemporaryDirectory(prefix="reference_check.")
    command = [os.path.join(reference, "compare"), "--orvane", orvane, "--json", "--keep", kept.name]
    for s in sets:
        command += ["--set", s]
    run = subprocess.run(command, capture_output=True, text=True)
    lines = run.stdout.strip().splitlines()
    if not lines or lines[0].strip() != "[":
        print(run.stdout + run.stderr, file=sys.stderr)
        print("reference check: compare gave no results", file=sys.stderr)
        return 1
    summary = lines[-1]
    results = json.loads("\n".join(lines[:-1]))
    known = read_known()

    problems = []
    names = set()
    for r in results:
        names.add(r["name"])
        listed = r["name"] in known
        if not r["agree"] and not listed:
            problems.append(f"{r['name']}: differs and is not on the known-differences list")
        elif r["agree"] and listed:
            problems.append(f"{r['name']}: now agrees; take it off the known-differences list")
    for name in known:
        if name not in names:
            problems.append(f"{name}: on the known-differences list but not in the reference sets")
    problems += clipping_problems(results, kept.name)
    kept.cleanup()

    for r in results:
        state = "agree " if r["agree"] else "DIFFER"
        if "level_db" not in r:
            print(f"{r['name']:24s} {state} {r.get('error', 'no figures')}")
            continue
        first = r["first_divergence_s"]
        print(f"{r['name']:24s} {state} level {r['level_db']:+6.2f} dB  env {r['env_corr']:.3f}/"
              f"{r['env_dev']:.3f}  spec {r['spec_sim']:.3f}  null {r['null_db']:5.1f} dB  first divergence "
              f"{'-' if first is None else f'{first:.2f} s'}")
    def set_of(r):
        return os.path.basename(r["set"].rstrip("/"))

    for name in sorted({set_of(r) for r in results}):
        in_set = [r for r in results if set_of(r) == name]
        agree = sum(1 for r in in_set if r["agree"])
        print(f"{name}: {agree} agree, {len(in_set) - agree} differ")
    nulls = [r["null_db"] for r in results if set_of(r) in ("songs", "converted") and "null_db" in r]
    if nulls:
        print(f"median null depth over songs and converted: {statistics.median(nulls):.1f} dB")
    songs = [r for r in results if set_of(r) == "songs" and "null_db" in r]
    if songs:
        worst = min(songs, key=lambda r: r["null_db"])
        print(f"shallowest real song: {worst['name']} {worst['null_db']:.1f} dB")
    print(f"compare: {summary}")
    for p in problems:
        print(f"reference check: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"reference check: passed ({len(known)} known differences)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

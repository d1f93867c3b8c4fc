#!/usr/bin/env python3
"""CPU time of `orvane render` over a set of modules, for two builds side by side.

Usage:
    render_cpu_ratio.py BASE_ORVANE NEW_ORVANE [--songs DIR] [--seconds N] [--rounds N] [--float]

Renders every .it module in DIR (default: the shared reference songs beside
the checkout) for N seconds (default 20) with default settings to a 16-bit
WAV, once with each build per round, alternating, and prints each build's
total CPU time (user + system of the child processes) per round, the best
round of each, and NEW / BASE of the best rounds. The best round is the one
least disturbed by other work on the machine. --float writes 32-bit float
WAV instead, which leaves the sample conversion out of the comparison.
"""
import argparse
import os
import resource
import subprocess
import tempfile


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def render_all(orvane, songs, seconds, out_dir, extra):
    before = child_cpu()
    for song in songs:
        out = os.path.join(out_dir, os.path.basename(song) + ".wav")
        subprocess.run([orvane, "render", song, out, "--seconds", str(seconds)] + extra, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return child_cpu() - before


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("--songs", default=os.path.join(here, "..", "..", "..", "shared", "reference", "songs"))
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--float", action="store_true")
    args = parser.parse_args()
    songs = sorted(os.path.join(args.songs, name) for name in os.listdir(args.songs) if name.endswith(".it"))
    times = {"base": [], "new": []}
    with tempfile.TemporaryDirectory() as out_dir:
        for _ in range(args.rounds):
            for name in ("base", "new"):
                times[name].append(render_all(getattr(args, name), songs, args.seconds, out_dir,
                                              ["--float"] if args.float else []))
            print("round: base %.3f s  new %.3f s" % (times["base"][-1], times["new"][-1]), flush=True)
    best_base, best_new = min(times["base"]), min(times["new"])
    print("%d modules x %d s; best round CPU: base %.3f s, new %.3f s; new / base = %.3f"
          % (len(songs), args.seconds, best_base, best_new, best_new / best_base))


if __name__ == "__main__":
    main()

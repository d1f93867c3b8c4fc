#!/usr/bin/python3
"""Find which channel of a reference case differs, and how.

Usage:
  reference_channels.py --orvane PATH CASE blocks
      0.1 s blocks where our render and the reference differ by more than
      a tenth of the reference's level (RMS of each, and of the difference)
  reference_channels.py --orvane PATH CASE blame FROM TO
      for every channel that sounds in FROM..TO (seconds): its energy alone
      in our render, and what is left of the difference when it is taken
      out of ours (a channel whose removal shrinks the difference is the one
      that plays otherwise)
  reference_channels.py --orvane PATH CASE channel CH FROM TO [--block FRAMES]
      the reference's channel CH (the reference less our render without
      CH) against our render of CH alone, per block: RMS of each side and
      zero crossings (a pitch difference shows there), then the difference

CASE is a module of a reference set (NAME.it, NAME.psm or NAME.j2b) with
NAME.wav.gz and manifest.tsv beside it. Channels are muted the way IT does
(bit 7 of the channel's pan byte in the header), so a muted channel silences
its background voices too. Needs numpy.
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
PAN_TABLE = 0x40


def read_wav(source):
    with wave.open(source, "rb") as w:
        frames = w.readframes(w.getnframes())
    return np.frombuffer(frames, dtype="<i2").reshape(-1, 2).astype(np.float64) / 32768


class Case:
    def __init__(self, orvane, path, workdir):
        self.orvane = orvane
        self.workdir = workdir
        folder = os.path.dirname(os.path.abspath(path))
        self.name = os.path.splitext(os.path.basename(path))[0]
        with gzip.open(os.path.join(folder, self.name + ".wav.gz"), "rb") as fh:
            self.reference = read_wav(fh)
        self.seconds = len(self.reference) / RATE
        with open(os.path.join(folder, "manifest.tsv")) as fh:
            for line in fh:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == self.name:
                    self.seconds = float(fields[1])
        image = os.path.join(workdir, "image.it")
        if path.lower().endswith(".it"):
            shutil.copyfile(path, image)
        else:
            subprocess.run([orvane, "convert", path, image], check=True, capture_output=True)
        with open(image, "rb") as fh:
            self.image = bytes(fh.read())

    def render(self, muted=(), until=None):
        """Our render with the given channels muted, as long as the reference."""
        image = bytearray(self.image)
        for channel in muted:
            image[PAN_TABLE + channel] |= 0x80
        it_path = os.path.join(self.workdir, "muted.it")
        wav_path = os.path.join(self.workdir, "muted.wav")
        with open(it_path, "wb") as fh:
            fh.write(image)
        seconds = self.seconds if until is None else min(self.seconds, until + 0.05)
        subprocess.run([self.orvane, "render", it_path, wav_path, "--seconds", "%.3f" % seconds,
                        "--loops", "1000"], check=True, capture_output=True)
        ours = read_wav(wav_path)[: len(self.reference)]
        if len(ours) < len(self.reference):
            ours = np.vstack([ours, np.zeros((len(self.reference) - len(ours), 2))])
        return ours

    def others(self, channel):
        return [c for c in range(64) if c != channel]


def rms(x):
    return float(np.sqrt((x ** 2).mean())) if len(x) else 0.0


def zero_crossings(x):
    return int((np.diff(np.sign(x)) != 0).sum())


def show_blocks(case):
    ref, ours = case.reference, case.render()
    block = RATE // 10
    for start in range(0, len(ref), block):
        r, o = ref[start:start + block], ours[start:start + block]
        d = rms(r - o)
        if d > 0.1 * rms(r) and d > 1e-4:
            print("%6.2f s  ref %.4f  ours %.4f  difference %.4f" % (start / RATE, rms(r), rms(o), d))


def show_blame(case, begin, end):
    a, b = int(begin * RATE), int(end * RATE)
    ref = case.reference[a:b]
    full = case.render(until=end)[a:b]
    print("all channels: difference energy %.4f, reference energy %.4f"
          % (((ref - full) ** 2).sum(), (ref ** 2).sum()))
    for channel in range(64):
        alone = case.render(case.others(channel), until=end)[a:b]
        energy = (alone ** 2).sum()
        if energy < 1e-9:
            continue
        left = ((ref - (full - alone)) ** 2).sum()
        print("channel %2d: alone %.4f, difference without it %.4f" % (channel, energy, left))


def show_channel(case, channel, begin, end, block):
    a, b = int(begin * RATE), int(end * RATE)
    theirs = case.reference[a:b] - case.render([channel], until=end)[a:b]
    ours = case.render(case.others(channel), until=end)[a:b]
    side = 0 if rms(theirs[:, 0]) + rms(ours[:, 0]) > rms(theirs[:, 1]) + rms(ours[:, 1]) else 1
    print("per block of %d frames: RMS left/right and zero crossings (%s side)"
          % (block, "left" if side == 0 else "right"))
    for start in range(0, b - a, block):
        t, o = theirs[start:start + block], ours[start:start + block]
        print("%8.3f s  reference %.4f %.4f zc %4d | ours %.4f %.4f zc %4d | difference %.4f"
              % ((a + start) / RATE, rms(t[:, 0]), rms(t[:, 1]), zero_crossings(t[:, side]),
                 rms(o[:, 0]), rms(o[:, 1]), zero_crossings(o[:, side]), rms(t - o)))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--orvane", required=True)
    parser.add_argument("case")
    parser.add_argument("mode", choices=["blocks", "blame", "channel"])
    parser.add_argument("args", nargs="*")
    parser.add_argument("--block", type=int, default=1024)
    options = parser.parse_args(argv)
    orvane = os.path.abspath(options.orvane)
    with tempfile.TemporaryDirectory() as workdir:
        case = Case(orvane, options.case, workdir)
        if options.mode == "blocks":
            show_blocks(case)
        elif options.mode == "blame" and len(options.args) == 2:
            show_blame(case, float(options.args[0]), float(options.args[1]))
        elif options.mode == "channel" and len(options.args) == 3:
            show_channel(case, int(options.args[0]), float(options.args[1]), float(options.args[2]),
                         options.block)
        else:
            parser.error("blame takes FROM TO; channel takes CH FROM TO")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

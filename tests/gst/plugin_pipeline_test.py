#!/usr/bin/env python3
"""The GStreamer plugin after `cmake --install` into a scratch prefix, run
through real pipelines: decoded samples equal `orvane render` (float and
16-bit, at 44.1 and 48 kHz, with a pass count, with a song chosen, the file
pulled or pushed), decodebin negotiates what is linked after it, the
pipeline of the README works, a seek lands where asked, gst-discoverer's
duration and title match `orvane info`, and playbin ends on every demo and
on cut files, with EOS or an error, never hanging.

Usage: plugin_pipeline_test.py BUILD_DIR SOURCE_DIR ORVANE SEEK_TEST WRITE_PLUGIN_FIXTURES
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

build, source, orvane, seek_test, write_plugin_fixtures = map(os.path.abspath, sys.argv[1:6])
demos = ["demo.psm", "demo_amff.j2b", "demo_am.j2b"]
failures = []


# A pipeline that hangs fails the test rather than blocking it.
TIMEOUT = 60


def run(*command, env=None):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env, timeout=TIMEOUT).stdout


def wav_data(path):
    wav = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(wav):
        tag, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
        if tag == b"data":
            return wav[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


checks = []


def check(condition, what):
    checks.append(what)
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as scratch:
    prefix = os.path.join(scratch, "prefix")
    run("cmake", "--install", build, "--prefix", prefix)
    plugin = next(os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files if f == "libgstorvane.so")
    env = dict(os.environ, GST_PLUGIN_PATH=os.path.dirname(plugin),
               GST_REGISTRY=os.path.join(scratch, "registry.bin"))
    env.pop("GST_PLUGIN_SYSTEM_PATH", None)

    def path_of(module):
        return module if os.path.isabs(module) else f"{source}/examples/{module}"

    def decode(module, caps, element="decodebin"):
        """Samples through the element (a WAV's data where caps name wavenc)."""
        out = os.path.join(scratch, "decoded.raw")
        run("gst-launch-1.0", "-q", "filesrc", f"location={path_of(module)}", "!", *element.split(),
            "!", *caps.split(), "!", "filesink", f"location={out}", env=env)
        return wav_data(out) if "wavenc" in caps else open(out, "rb").read()

    def render(module, *options):
        out = os.path.join(scratch, "cli.wav")
        run(orvane, "render", path_of(module), out, *options)
        return wav_data(out)

    # decodebin links what follows it only after the decoder has chosen
    # its first caps: S16LE at 48 kHz is then negotiated anew.
    cases = [  # demo, caps after the decoder, decoder, orvane render options
        (demo, "audio/x-raw,format=F32LE,rate=44100", "decodebin", ["--float"]) for demo in demos
    ] + [
        (demo, "audio/x-raw,format=S16LE,rate=48000 ! wavenc", "decodebin", ["--rate", "48000"]) for demo in demos
    ] + [
        ("demo.psm", "audio/x-raw,format=F32LE,rate=22050", "orvanedec passes=3",
         ["--float", "--rate", "22050", "--loops", "3"]),
        # A queue cannot be pulled from: the element collects the pushed file.
        ("demo_am.j2b", "audio/x-raw,format=S16LE,rate=32000", "queue ! orvanedec", ["--rate", "32000"]),
    ]
    # A song that loops plays one pass unless asked for more.
    run(write_plugin_fixtures, scratch)
    looping = os.path.join(scratch, "looping.psm")
    one_pass = decode(looping, "audio/x-raw,format=F32LE,rate=44100")
    check(len(one_pass) > 0 and one_pass == render(looping, "--float"), "looping song: one pass by default")
    cases += [
        (looping, "audio/x-raw,format=F32LE,rate=44100", f"orvanedec passes={n}", ["--float", "--loops", str(n)])
        for n in (2, 3)
    ]

    for demo, caps, element, options in cases:
        decoded, rendered = decode(demo, caps, element), render(demo, *options)
        check(len(decoded) > 0 and decoded == rendered,
              f"{os.path.basename(demo)} through {element} as {caps}: {len(decoded)} bytes, orvane render {' '.join(options)}: "
              f"{len(rendered)} bytes, equal")

    # Each song of a file of two, and the file's default one.
    two_songs = os.path.join(scratch, "two_songs.psm")
    by_song = {}
    for song in (1, 2, None):
        element, options = ("orvanedec", []) if song is None else (f"orvanedec song={song}", ["--song", str(song)])
        decoded, rendered = decode(two_songs, "audio/x-raw,format=F32LE,rate=44100", element), render(
            two_songs, "--float", *options)
        by_song[song] = decoded
        check(len(decoded) > 0 and decoded == rendered,
              f"two songs through {element}: {len(decoded)} bytes, orvane render {' '.join(options)}: equal")
    check(len(by_song[1]) != len(by_song[2]), "the two songs differ in length")
    found = run("gst-launch-1.0", "-v", "filesrc", f"location={two_songs}", "!", "orvanedec", "!", "fakesink",
                env=env)
    check("song-count = 2" in found and re.search(r"song-names = < (\(string\))?MAIN, (\(string\))?SHORT >", found) is not None,
          "the song count and names are shown: " + " ".join(re.findall(r"song-\w+ = .*", found)))
    found = run("gst-discoverer-1.0", "-v", two_songs, env=env)
    check("track count: 2" in found, "gst-discoverer shows the file's two songs as its tracks")

    # The README's pipeline, with whatever format audioconvert settles on.
    wav = os.path.join(scratch, "x.wav")
    run("gst-launch-1.0", "-q", "filesrc", f"location={source}/examples/demo.psm", "!", "decodebin", "!",
        "audioconvert", "!", "wavenc", "!", "filesink", f"location={wav}", env=env)
    check(wav_data(wav) == render("demo.psm", "--float"), "filesrc ! decodebin ! audioconvert ! wavenc: samples of orvane render --float")

    for demo in demos:
        info = json.loads(run(orvane, "info", "--json", f"{source}/examples/{demo}"))
        found = run("gst-discoverer-1.0", "-v", f"{source}/examples/{demo}", env=env)
        match = re.search(r"Duration: (\d+):(\d+):([\d.]+)", found)
        seconds = int(match[1]) * 3600 + int(match[2]) * 60 + float(match[3]) if match else -1
        check(abs(seconds - info["lengthSeconds"]) < 0.1,
              f"{demo}: discoverer {seconds:.3f} s, orvane info {info['lengthSeconds']:.3f} s")
        check(f"title: {info['title']}" in found, f"{demo}: discoverer shows the title {info['title']!r}")

    for demo, seconds in [("demo.psm", "12.5"), ("demo_am.j2b", "3")]:
        result = subprocess.run([seek_test, f"{source}/examples/{demo}", seconds], capture_output=True, text=True,
                                env=env)
        check(result.returncode == 0, f"{demo}: seek to {seconds} s " + (result.stdout + result.stderr).strip())

    # playbin, as desktop players use the plugin: the demos, and the demos
    # cut short, which either play what is left or fail to open; each ends
    # with EOS or an error message.
    played = [os.path.join(source, "examples", demo) for demo in demos]
    for demo in demos:
        whole = open(os.path.join(source, "examples", demo), "rb").read()
        for percent in (10, 50, 90):
            cut = os.path.join(scratch, f"cut{percent}-{demo}")
            open(cut, "wb").write(whole[:len(whole) * percent // 100])
            played.append(cut)
    for module in played:
        try:
            result = subprocess.run(["gst-launch-1.0", "playbin", f"uri=file://{module}",
                                     "audio-sink=fakesink sync=false", "video-sink=fakesink"],
                                    capture_output=True, text=True, env=env, timeout=TIMEOUT)
            output = result.stdout + result.stderr
            # A whole demo plays to its end; a cut one may also fail to open.
            ended = "Got EOS" in output or ("ERROR:" in output and "cut" in os.path.basename(module))
            how = "EOS" if "Got EOS" in output else next(
                (line for line in output.splitlines() if line.startswith("ERROR: from element")), "no end")
        except subprocess.TimeoutExpired:
            ended, how = False, f"still running after {TIMEOUT} s"
        check(ended, f"playbin {os.path.basename(module)}: {how}")

print(f"{len(checks) - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)

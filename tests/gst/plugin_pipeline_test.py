#!/usr/bin/env python3
"""The GStreamer plugin after `cmake --install` into a scratch prefix, run
through real pipelines: decoded samples equal `orvane render` (float and
16-bit, at 44.1 and 48 kHz, with a pass count), the pipeline of the README
works, a seek lands where asked, and gst-discoverer's duration and title
match `orvane info`.

Usage: plugin_pipeline_test.py BUILD_DIR SOURCE_DIR ORVANE SEEK_TEST MAKE_LOOPING_PSM
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

build, source, orvane, seek_test, make_looping_psm = sys.argv[1:6]
demos = ["demo.psm", "demo_amff.j2b", "demo_am.j2b"]
failures = []


def run(*command, env=None):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout


def wav_data(path):
    wav = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(wav):
        tag, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
        if tag == b"data":
            return wav[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def check(condition, what):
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
        out = os.path.join(scratch, "decoded.raw")
        run("gst-launch-1.0", "-q", "filesrc", f"location={path_of(module)}", "!", *element.split(),
            "!", caps, "!", "filesink", f"location={out}", env=env)
        return open(out, "rb").read()

    def render(module, *options):
        out = os.path.join(scratch, "cli.wav")
        run(orvane, "render", path_of(module), out, *options)
        return wav_data(out)

    # decodebin shows its pad only once the decoder has chosen its caps, so
    # a format or rate other than the decoder's first choice is asked of
    # the element itself.
    cases = [  # demo, caps after the decoder, decoder, orvane render options
        (demo, "audio/x-raw,format=F32LE,rate=44100", "decodebin", ["--float"]) for demo in demos
    ] + [
        (demo, "audio/x-raw,format=S16LE,rate=48000", "orvanedec", ["--rate", "48000"]) for demo in demos
    ] + [
        ("demo.psm", "audio/x-raw,format=F32LE,rate=22050", "orvanedec passes=3",
         ["--float", "--rate", "22050", "--loops", "3"]),
    ]
    # A song that loops plays one pass unless asked for more.
    looping = os.path.join(scratch, "looping.psm")
    run(make_looping_psm, looping)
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

sys.exit(1 if failures else 0)

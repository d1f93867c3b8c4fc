#!/usr/bin/env python3
"""The web page in a real headless Chromium (selenium + chromedriver),
served by a local HTTP server of the test's own, checked against the
native build:

  render  the render hook's samples equal `orvane render --float` of the
          native build (bit for bit; see FMA_BOUND for the one exception),
          and its info equals `orvane info --json`
  play    playing starts the AudioWorklet (context running, position
          advancing), goes on while the page's main thread is busy, and
          Space pauses it; --screenshot PATH saves the page playing demo.psm
  errors  a cut or foreign file shows the library's message for it, and the
          page still opens a good file afterwards
  export  the Export .it download equals `orvane convert`, and the Export
          WAV download holds the 16-bit samples of `orvane render`

Exits 77 (skipped) with the reason when emscripten's build, Chromium, its
driver or selenium are missing.
"""

import argparse
import base64
import ctypes
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SKIP = 77
DEMOS = ["demo.psm", "demo_amff.j2b", "demo_am.j2b"]
RATE = 44100
# sinc8, the default, over each demo's whole song (`orvane render` stops at
# its end); linear, the exact check on every machine, over its start.
SECONDS = {"sinc8": 40, "linear": 8}


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


# ---- server and browser ---------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def start_server(root):
    handler = functools.partial(QuietHandler, directory=str(root))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(profile, downloads=None):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--autoplay-policy=no-user-gesture-required", "--window-size=760,720",
                 f"--user-data-dir={profile}"]:
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_script_timeout(60)
    if downloads:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": str(downloads)})
    return driver


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out after {seconds} s waiting for {what}")


def wait_title(driver, seconds=120):
    wait_for(lambda: driver.title == "done" or driver.title.startswith("error"), seconds, "the render hook")
    return driver.title


# ---- native references ----------------------------------------------------

def float_wav_samples(path):
    """The data chunk of a float WAV (plain or RF64) as raw bytes."""
    data = Path(path).read_bytes()
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"data":
            if size == 0xFFFFFFFF:
                size = len(data) - at - 8
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError(f"{path}: no data chunk")


def largest_difference(a, b):
    """The largest difference between two float32 sample runs, and the frame."""
    try:
        import numpy
    except ImportError:
        count = min(len(a), len(b)) // 4
        xs = struct.unpack(f"<{count}f", a[:count * 4])
        ys = struct.unpack(f"<{count}f", b[:count * 4])
        worst = max(range(count), key=lambda i: abs(xs[i] - ys[i]))
        return abs(xs[worst] - ys[worst]), worst // 2
    count = min(len(a), len(b)) // 4
    diff = numpy.abs(numpy.frombuffer(a[:count * 4], "<f4").astype(numpy.float64)
                     - numpy.frombuffer(b[:count * 4], "<f4"))
    worst = int(diff.argmax())
    return float(diff[worst]), worst // 2


# ---- cases ----------------------------------------------------------------

def native_uses_fma_kernels():
    """Whether the native mixer takes its AVX2 kernels (sinc8 and cubic),
    as it does where the CPU has AVX2, FMA and BMI2."""
    try:
        flags = next(line for line in Path("/proc/cpuinfo").read_text().splitlines()
                     if line.startswith("flags")).split()
    except (OSError, StopIteration):
        return False
    return all(flag in flags for flag in ("avx2", "fma", "bmi2"))


# WebAssembly has no fused multiply-add: the page runs the mixer's SSE2
# kernels (through emscripten's SSE2 headers), which give the native SSE2
# kernels' samples bit for bit. Where the native build picks its AVX2
# kernels for sinc8, their fused multiply-adds round once where SSE2
# rounds twice, a difference of a few float steps; linear interpolation
# has no AVX2 kernel, so it is compared exactly everywhere.
FMA_BOUND = 1e-6


def case_render(opts, driver, base, work):
    failures = []
    fma = native_uses_fma_kernels()
    for demo in DEMOS:
        for interpolation in ["sinc8", "linear"]:
            seconds = SECONDS[interpolation]
            driver.get(f"{base}/web/index.html?render=/files/{demo}&seconds={seconds}&rate={RATE}"
                       f"&interpolation={interpolation}")
            title = wait_title(driver)
            if title != "done":
                failures.append(f"{demo}: {title}")
                continue
            got = base64.b64decode(driver.find_element("id", "render").get_attribute("textContent"))
            wav = work / f"{Path(demo).stem}-{interpolation}.wav"
            run([opts.orvane, "render", demo, str(wav), "--float", "--seconds", str(seconds),
                 "--rate", str(RATE), "--interpolation", interpolation], cwd=work / "files")
            want = float_wav_samples(wav)
            case = f"{demo} {interpolation}"
            if got == want:
                print(f"{case}: {len(got) // 8} frames, bit-identical to orvane render --float")
            elif len(got) != len(want) or not got:
                failures.append(f"{case}: {len(got) // 8} frames against {len(want) // 8} of orvane render")
            else:
                diff, frame = largest_difference(got, want)
                if fma and interpolation == "sinc8" and diff <= FMA_BOUND:
                    print(f"{case}: {len(got) // 8} frames, largest difference from orvane render --float "
                          f"{diff:.3g} at frame {frame} (the native AVX2 kernel's fused multiply-adds)")
                else:
                    failures.append(f"{case}: the page's samples differ from orvane render --float, "
                                    f"largest difference {diff:.3g} at frame {frame}")

        info = driver.find_element("id", "info").get_attribute("textContent")
        native = run([opts.orvane, "info", demo, "--json"], cwd=work / "files").stdout.decode()
        if info != native:
            failures.append(f"{demo}: info differs from orvane info --json:\n{info}\n-- against --\n{native}")
        else:
            print(f"{demo}: info equals orvane info --json")
    return failures


def page_state(driver):
    return driver.execute_script(
        "const p = window.orvanePage, o = p && p.output;"
        "return {state: o && o.context ? o.context.state : null,"
        "        status: o ? o.latest : null,"
        "        title: document.getElementById('title').textContent,"
        "        order: document.getElementById('order').textContent,"
        "        message: document.getElementById('message').textContent};")


def case_play(opts, driver, base, work):
    failures = []
    driver.get(f"{base}/web/index.html?file=/files/demo.psm")
    wait_for(lambda: (page_state(driver)["status"] or {}).get("frames", 0) > 0, 30,
             "the worklet to play frames")
    first = page_state(driver)
    time.sleep(2)
    second = page_state(driver)
    if second["state"] != "running":
        failures.append(f"the audio context is {second['state']}, not running")
    advanced = second["status"]["seconds"] - first["status"]["seconds"]
    if not 1.0 < advanced < 4.0:
        failures.append(f"the song time advanced {advanced:.2f} s in 2 s of playing")
    if second["title"] != "Orvane demo: Rain on Vane":
        failures.append(f"the page shows the title {second['title']!r}")
    print(f"playing: {advanced:.2f} s of song in 2 s, order {second['order']}, "
          f"{second['status']['underruns']} underruns")
    # Everything the page loaded came from the server that served it.
    foreign = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)"
        "  .filter(u => !u.startsWith(location.origin) && !u.startsWith('blob:'))")
    if foreign:
        failures.append(f"the page loaded from elsewhere: {foreign}")
    if opts.screenshot:
        driver.save_screenshot(opts.screenshot)
        print(f"screenshot: {opts.screenshot}")

    # The page's main thread busy for two seconds: the worker and the
    # worklet go on without it.
    before = page_state(driver)["status"]
    driver.execute_script("const end = performance.now() + 2000; while (performance.now() < end) {}")
    time.sleep(0.5)
    after = page_state(driver)["status"]
    rate = driver.execute_script("return window.orvanePage.output.context.sampleRate")
    played = (after["frames"] - before["frames"]) / rate
    print(f"main thread busy for 2 s: {played:.2f} s played meanwhile (and 0.5 s after), "
          f"{after['underruns'] - before['underruns']} underruns")
    if played < 2.0:
        failures.append(f"only {played:.2f} s played in the 2.5 s around a busy main thread")

    driver.find_element("tag name", "body").send_keys(" ")
    wait_for(lambda: page_state(driver)["state"] == "suspended", 5, "Space to pause")
    paused = page_state(driver)["status"]["frames"]
    time.sleep(1)
    if page_state(driver)["status"]["frames"] != paused:
        failures.append("the worklet went on playing after Space paused it")
    driver.find_element("tag name", "body").send_keys(" ")
    wait_for(lambda: page_state(driver)["state"] == "running", 5, "Space to resume")
    return failures


def library_text(opts, data):
    """The native library's result text for opening `data`."""
    lib = ctypes.CDLL(opts.liborvane)
    lib.orvane_open_memory.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p)]
    lib.orvane_result_text.restype = ctypes.c_char_p
    lib.orvane_close.argtypes = [ctypes.c_void_p]
    handle = ctypes.c_void_p()
    result = lib.orvane_open_memory(data, len(data), ctypes.byref(handle))
    lib.orvane_close(handle)
    return result, lib.orvane_result_text(result).decode()


def case_errors(opts, driver, base, work):
    files = work / "files"
    psm = (files / "demo.psm").read_bytes()
    j2b = (files / "demo_amff.j2b").read_bytes()
    cases = [  # name, bytes
        ("cut.j2b", j2b[:40]),          # the packed body cut short
        ("header.j2b", j2b[:12]),       # cut inside the header
        ("cut.psm", psm[:10]),          # cut inside the first chunk header
        ("text.psm", b"not a module at all\n"),
        ("empty.j2b", b""),
    ]
    failures = []
    for name, data in cases:
        (files / name).write_bytes(data)
        result, text = library_text(opts, data)
        if result == 0:
            failures.append(f"{name}: the native library opens it; the case shows nothing")
            continue
        driver.get(f"{base}/web/index.html?file=/files/{name}")
        want = f"{name} cannot be played: {text}"
        try:
            wait_for(lambda: page_state(driver)["message"] == want, 15, f"the message {want!r}")
            shown = driver.execute_script("return document.getElementById('message').className")
            if shown != "error":
                failures.append(f"{name}: the message is not shown as an error")
            else:
                print(f"{name}: {want}")
        except AssertionError:
            failures.append(f"{name}: the page shows {page_state(driver)['message']!r}, not {want!r}")
    # The page is still alive: a good file opens and plays after a bad one.
    driver.get(f"{base}/web/index.html")
    wait_for(lambda: driver.execute_script("return !!(window.orvanePage && window.orvanePage.output)"),
             15, "the page to start")
    driver.find_element("id", "picker").send_keys(str(files / "text.psm"))
    wait_for(lambda: "cannot be played" in page_state(driver)["message"], 15, "the picker's error")
    driver.find_element("id", "picker").send_keys(str(files / "demo_am.j2b"))
    wait_for(lambda: page_state(driver)["title"] == "Orvane demo (AM)", 15, "a good file after a bad one")
    if page_state(driver)["message"]:
        failures.append(f"the error stays after a good file: {page_state(driver)['message']!r}")
    return failures


def wait_download(folder, name):
    path = folder / name
    wait_for(lambda: path.exists() and not any(folder.glob("*.crdownload")), 60, f"the download {name}")
    return path.read_bytes()


def pcm_data(path):
    data = Path(path).read_bytes()
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError(f"{path}: no data chunk")


def case_export(opts, driver, base, work):
    failures = []
    downloads = work / "downloads"
    for demo in DEMOS:
        stem = Path(demo).stem
        driver.get(f"{base}/web/index.html?file=/files/{demo}")
        wait_for(lambda: page_state(driver)["title"].startswith("Orvane demo"), 30, f"{demo} to open")
        driver.find_element("id", "export-it").click()
        got = wait_download(downloads, f"{stem}.it")
        native = work / f"{stem}.it"
        run([opts.orvane, "convert", demo, str(native)], cwd=work / "files")
        if got != native.read_bytes():
            failures.append(f"{demo}: Export .it differs from orvane convert")
        else:
            print(f"{demo}: Export .it equals orvane convert ({len(got)} bytes)")
    # The WAV of the last one: one pass at 44.1 kHz, 16-bit.
    driver.find_element("id", "export-wav").click()
    got = pcm_data(downloads.joinpath("demo_am.wav")) if wait_download(downloads, "demo_am.wav") else b""
    native = work / "demo_am.wav"
    run([opts.orvane, "render", "demo_am.j2b", str(native), "--rate", str(RATE)], cwd=work / "files")
    want = pcm_data(native)
    frames = len(want) // 4
    if got == want:
        print(f"demo_am.j2b: Export WAV holds the samples of orvane render ({frames} frames)")
    elif len(got) != len(want):
        failures.append(f"Export WAV has {len(got) // 4} frames, orvane render {frames}")
    else:
        xs = struct.unpack(f"<{frames * 2}h", got)
        ys = struct.unpack(f"<{frames * 2}h", want)
        diff = max(abs(x - y) for x, y in zip(xs, ys))
        # The float samples' few steps of difference (FMA_BOUND) can round
        # to the next 16-bit value.
        if native_uses_fma_kernels() and diff <= 1:
            print(f"demo_am.j2b: Export WAV within one 16-bit step of orvane render ({frames} frames; "
                  "the native AVX2 kernel's fused multiply-adds)")
        else:
            failures.append(f"Export WAV differs from orvane render by up to {diff} steps")
    return failures


CASES = {"render": case_render, "play": case_play, "errors": case_errors, "export": case_export}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--web-dir", required=True, help="the web build (index.html, orvane_wasm.wasm)")
    parser.add_argument("--orvane", help="the native orvane, for render, errors and export")
    parser.add_argument("--liborvane", help="the native liborvane.so, for the error texts")
    parser.add_argument("--examples", required=True)
    parser.add_argument("--screenshot")
    opts = parser.parse_args()

    web = Path(opts.web_dir)
    if not (web / "orvane_wasm.wasm").exists():
        skip(f"no web build in {web} (emscripten is not installed, or web/build.sh did not run)")
    for program in ["chromium", "chromedriver"]:
        if not shutil.which(program):
            skip(f"{program} is not installed (Debian: chromium, chromium-driver)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        skip(f"selenium is not importable by {sys.executable} (Debian: python3-selenium)")

    with tempfile.TemporaryDirectory(prefix="orvane-web-") as tmp:
        work = Path(tmp)
        (work / "files").mkdir()
        (work / "downloads").mkdir()
        for demo in DEMOS:
            shutil.copy(Path(opts.examples) / demo, work / "files" / demo)
        root = work / "root"
        root.mkdir()
        (root / "web").symlink_to(web.resolve())
        (root / "files").symlink_to(work / "files")
        server = start_server(root)
        driver = start_browser(work / "profile", work / "downloads")
        try:
            base = f"http://127.0.0.1:{server.server_address[1]}"
            failures = CASES[opts.case](opts, driver, base, work)
            errors = [entry for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"
                      and "favicon" not in entry.get("message", "")
                      and "cannot be played" not in entry.get("message", "")]
            for entry in errors:
                print(f"browser console: {entry['message']}")
        finally:
            driver.quit()
            server.shutdown()
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

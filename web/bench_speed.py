#!/usr/bin/env python3
"""Rendering speed of the WebAssembly build against the native library on
this machine: the same file, sinc8 at 44.1 kHz, one pass rendered in
4096-frame calls, the best of --runs in CPU time (a machine shared with
other work changes wall time on both sides unevenly). The native side calls liborvane.so
through ctypes, the WebAssembly side runs orvane.js under node.

  web/bench_speed.py --web-dir build-web --liborvane build/lib/liborvane.so examples/demo.psm
"""

import argparse
import ctypes
import json
import os
import subprocess
import time
from pathlib import Path

NODE_SCRIPT = r"""
import { createRequire } from 'module';
import fs from 'fs';
const [webDir, file, runs] = process.argv.slice(2);
// The emscripten glue looks for these CommonJS names under node.
globalThis.require = createRequire(import.meta.url);
globalThis.__dirname = webDir;
const { loadOrvane } = await import(webDir + '/orvane.js');
const orvane = await loadOrvane({ wasmBinary: fs.readFileSync(webDir + '/orvane_wasm.wasm') });
const bytes = fs.readFileSync(file);
let best = Infinity, frames = 0;
for (let r = 0; r < Number(runs); ++r) {
  const m = orvane.open(bytes);
  const buffer = new Float32Array(2 * 4096);
  const start = process.cpuUsage();
  let n = 0, got;
  while ((got = m.renderInto(buffer)) > 0) n += got;
  const used = process.cpuUsage(start);
  best = Math.min(best, (used.user + used.system) / 1e6);
  frames = n;
  m.close();
}
console.log(JSON.stringify({ seconds: best, frames }));
"""


def native(lib_path, data, runs):
    lib = ctypes.CDLL(lib_path)
    lib.orvane_open_memory.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p)]
    lib.orvane_render_f32.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
    lib.orvane_render_f32.restype = ctypes.c_size_t
    lib.orvane_close.argtypes = [ctypes.c_void_p]
    buffer = (ctypes.c_float * (2 * 4096))()
    best, frames = float("inf"), 0
    for _ in range(runs):
        handle = ctypes.c_void_p()
        assert lib.orvane_open_memory(data, len(data), ctypes.byref(handle)) == 0
        start = time.process_time()
        n = 0
        while (got := lib.orvane_render_f32(handle, buffer, 4096)) > 0:
            n += got
        best = min(best, time.process_time() - start)
        frames = n
        lib.orvane_close(handle)
    return best, frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web-dir", required=True)
    parser.add_argument("--liborvane", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("files", nargs="+")
    opts = parser.parse_args()
    web = Path(opts.web_dir).resolve()
    script = web / "bench_speed.mjs"
    script.write_text(NODE_SCRIPT)
    env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    for file in opts.files:
        native_seconds, frames = native(opts.liborvane, Path(file).read_bytes(), opts.runs)
        out = subprocess.run(["node", "--no-experimental-fetch", str(script), str(web), file, str(opts.runs)],
                             check=True, capture_output=True, text=True, env=env).stdout
        wasm = json.loads(out.strip().splitlines()[-1])
        assert wasm["frames"] == frames, (wasm["frames"], frames)
        audio = frames / 44100
        print(f"{Path(file).name}: {audio:.1f} s of music; native {audio / native_seconds:.0f}x real time, "
              f"WebAssembly {audio / wasm['seconds']:.0f}x real time; "
              f"WebAssembly at {native_seconds / wasm['seconds']:.2f} of native speed")


if __name__ == "__main__":
    main()

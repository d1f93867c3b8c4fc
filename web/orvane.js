// orvane.js: liborvane's C interface as a small ES module, for the page,
// its render worker and node. Every call goes straight to the C function
// of the same name; results other than ORVANE_OK throw an OrvaneError
// carrying the library's code and text.
//
//   const orvane = await loadOrvane();
//   const m = orvane.open(bytes);          // Uint8Array or ArrayBuffer
//   m.setSampleRate(48000);
//   const frames = m.render(1024);         // Float32Array, interleaved L R
//   m.close();

import createOrvaneWasm from './orvane_wasm.js';

export const KINDS = ['', 'PSM', 'J2B', 'IT'];
export const INTERPOLATIONS = ['sinc8', 'cubic', 'linear', 'none'];

// Result codes, as orvane.h numbers them.
export const RESULT = {
  ok: 0, invalidArgument: 1, cannotOpen: 2, unknownFormat: 3, invalidPsm: 4, invalidJ2b: 5,
  cannotUnpack: 6, invalidIt: 7, outOfMemory: 8, outOfRange: 9,
};

export class OrvaneError extends Error {
  constructor(code, text) {
    super(text);
    this.name = 'OrvaneError';
    this.code = code;
  }
}

// Frames rendered per call into the module's scratch buffer in wasm memory.
const RENDER_BLOCK = 4096;

// Module text is 8-bit, as the file holds it: each byte is one character
// (Latin-1), never decoded as UTF-8.
function textAt(wasm, pointer) {
  if (pointer === 0) return null;
  const heap = wasm.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) ++end;
  let text = '';
  for (let i = pointer; i < end; ++i) text += String.fromCharCode(heap[i]);
  return text;
}

class OrvaneModule {
  constructor(wasm, handle) {
    this._wasm = wasm;
    this._handle = handle;
    this._scratch = wasm._malloc(RENDER_BLOCK * 2 * 4);
    if (this._scratch === 0) {
      wasm._orvane_close(handle);
      throw new OrvaneError(RESULT.outOfMemory, textAt(wasm, wasm._orvane_result_text(RESULT.outOfMemory)));
    }
  }

  _check(result) {
    if (result !== RESULT.ok) throw new OrvaneError(result, textAt(this._wasm, this._wasm._orvane_result_text(result)));
  }

  _live() {
    if (this._handle === 0) throw new OrvaneError(RESULT.invalidArgument, 'the module is closed');
    return this._handle;
  }

  get kind() { return KINDS[this._wasm._orvane_get_kind(this._live())] ?? ''; }
  get title() { return textAt(this._wasm, this._wasm._orvane_get_title(this._live())); }
  get channels() { return this._wasm._orvane_get_channel_count(this._live()); }
  get orders() { return this._wasm._orvane_get_order_count(this._live()); }
  get patterns() { return this._wasm._orvane_get_pattern_count(this._live()); }
  get sampleNames() {
    const n = this._wasm._orvane_get_sample_count(this._live());
    return Array.from({ length: n }, (_, i) => textAt(this._wasm, this._wasm._orvane_get_sample_name(this._handle, i)));
  }
  get instrumentNames() {
    const n = this._wasm._orvane_get_instrument_count(this._live());
    return Array.from({ length: n }, (_, i) => textAt(this._wasm, this._wasm._orvane_get_instrument_name(this._handle, i)));
  }
  // Seconds the set pass count plays (one pass for 0); -1 when the song
  // does not end within an hour.
  get duration() { return this._wasm._orvane_get_duration(this._live()); }
  get loops() { return this._wasm._orvane_get_loops(this._live()) !== 0; }

  // A copy of the converted IT image, for export as an .it file.
  itImage() {
    const wasm = this._wasm;
    const out = wasm._malloc(8);
    try {
      this._check(wasm._orvane_get_it_image(this._live(), out, out + 4));
      const data = wasm.HEAPU32[out >> 2];
      const size = wasm.HEAPU32[(out + 4) >> 2];
      return wasm.HEAPU8.slice(data, data + size);
    } finally {
      wasm._free(out);
    }
  }

  get songCount() { return this._wasm._orvane_get_song_count(this._live()); }
  get song() { return this._wasm._orvane_get_song(this._live()); }
  songId(song) { return textAt(this._wasm, this._wasm._orvane_get_song_id(this._live(), song)); }
  selectSong(song) { this._check(this._wasm._orvane_select_song(this._live(), song)); }

  get sampleRate() { return this._wasm._orvane_get_sample_rate(this._live()); }
  setSampleRate(hz) { this._check(this._wasm._orvane_set_sample_rate(this._live(), hz)); }
  // 'sinc8', 'cubic', 'linear' or 'none'.
  setInterpolation(name) {
    const value = INTERPOLATIONS.indexOf(name);
    this._check(value < 0 ? RESULT.invalidArgument : this._wasm._orvane_set_interpolation(this._live(), value));
  }
  get passCount() { return this._wasm._orvane_get_pass_count(this._live()); }
  // Passes before rendering ends; 0 plays for ever.
  setPassCount(passes) { this._check(this._wasm._orvane_set_pass_count(this._live(), passes)); }

  // Up to `frames` stereo frames as a new Float32Array of 2 * n values;
  // shorter only at the end of the last pass.
  render(frames) {
    const out = new Float32Array(frames * 2);
    const n = this.renderInto(out);
    return n === frames ? out : out.slice(0, n * 2);
  }

  // Fills `out` (interleaved stereo) and returns the frames written.
  renderInto(out) {
    const wasm = this._wasm;
    const handle = this._live();
    const frames = out.length >> 1;
    let done = 0;
    while (done < frames) {
      const want = Math.min(RENDER_BLOCK, frames - done);
      const got = wasm._orvane_render_f32(handle, this._scratch, want);
      if (got === 0) break;
      out.set(wasm.HEAPF32.subarray(this._scratch >> 2, (this._scratch >> 2) + got * 2), done * 2);
      done += got;
      if (got < want) break;
    }
    return done;
  }

  // The same as 16-bit values, clipped at full scale and rounded as the
  // library's sound files are.
  renderS16(frames) {
    const wasm = this._wasm;
    const handle = this._live();
    const out = new Int16Array(frames * 2);
    let done = 0;
    while (done < frames) {
      const want = Math.min(RENDER_BLOCK * 2, frames - done);
      const got = wasm._orvane_render_s16(handle, this._scratch, want);
      if (got === 0) break;
      out.set(wasm.HEAP16.subarray(this._scratch >> 1, (this._scratch >> 1) + got * 2), done * 2);
      done += got;
      if (got < want) break;
    }
    return done === frames ? out : out.slice(0, done * 2);
  }

  get finished() { return this._wasm._orvane_is_finished(this._live()) !== 0; }
  seek(seconds) { this._check(this._wasm._orvane_seek_time(this._live(), seconds)); }
  seekOrder(order) { this._check(this._wasm._orvane_seek_order(this._live(), order)); }

  // Where rendering stands: song time, order list entry, row, speed
  // (ticks per row), tempo (BPM) and passes ended.
  position() {
    const wasm = this._wasm;
    const h = this._live();
    return {
      seconds: wasm._orvane_get_position_seconds(h),
      order: wasm._orvane_get_order(h),
      row: wasm._orvane_get_row(h),
      speed: wasm._orvane_get_speed(h),
      tempo: wasm._orvane_get_tempo(h),
      passes: wasm._orvane_get_passes_ended(h),
    };
  }

  close() {
    if (this._handle === 0) return;
    this._wasm._orvane_close(this._handle);
    this._wasm._free(this._scratch);
    this._handle = 0;
  }
}

class Orvane {
  constructor(wasm) { this._wasm = wasm; }

  get version() { return textAt(this._wasm, this._wasm._orvane_version()); }
  resultText(code) { return textAt(this._wasm, this._wasm._orvane_result_text(code)); }

  // Opens a PSM, J2B or IT module from its bytes (copied; the caller keeps
  // them). Throws an OrvaneError for a file that cannot be played.
  open(bytes) {
    const wasm = this._wasm;
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    // One byte at least, so an empty file reads as one of no known kind.
    const copy = wasm._malloc(Math.max(1, data.length));
    const out = wasm._malloc(4);
    try {
      if (copy === 0 || out === 0) throw new OrvaneError(RESULT.outOfMemory, this.resultText(RESULT.outOfMemory));
      wasm.HEAPU8.set(data, copy);
      const result = wasm._orvane_open_memory(copy, data.length, out);
      if (result !== RESULT.ok) throw new OrvaneError(result, this.resultText(result));
      return new OrvaneModule(wasm, wasm.HEAPU32[out >> 2]);
    } finally {
      wasm._free(copy);
      wasm._free(out);
    }
  }
}

// Loads the engine. `options.wasmBinary` (an ArrayBuffer) spares a fetch,
// e.g. under node.
export async function loadOrvane(options = {}) {
  const wasm = await createOrvaneWasm(options.wasmBinary ? { wasmBinary: options.wasmBinary } : {});
  return new Orvane(wasm);
}

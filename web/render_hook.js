// The test hook: index.html?render=URL&seconds=N&rate=R renders N seconds
// of the file (one pass, as `orvane render --seconds N --rate R` does) on
// the page, through orvane.js, and writes
//   <pre id="render">: the frames as interleaved float32 little-endian, base64
//   <pre id="info">:   the text of `orvane info --json`
// then sets the title to "done", or to "error: TEXT".
// Optional: &interpolation=NAME, &song=K.

import { infoJson } from './info_json.js';

function base64(bytes) {
  let text = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) text += String.fromCharCode.apply(null, bytes.subarray(i, i + step));
  return btoa(text);
}

export async function runRenderHook(orvane, params) {
  try {
    const url = params.get('render');
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const module = orvane.open(await response.arrayBuffer());
    try {
      const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop());
      document.getElementById('info').textContent = infoJson(module, name);
      if (params.has('song')) module.selectSong(Number(params.get('song')));
      module.setSampleRate(Number(params.get('rate') ?? 44100));
      if (params.has('interpolation')) module.setInterpolation(params.get('interpolation'));
      const frames = Math.round(Number(params.get('seconds') ?? 10) * module.sampleRate);
      const samples = module.render(frames);
      // Float32Array's bytes are in the machine's order: little-endian on
      // every machine WebAssembly runs on.
      document.getElementById('render').textContent =
        base64(new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength));
    } finally {
      module.close();
    }
    document.title = 'done';
  } catch (error) {
    document.title = `error: ${error.message}`;
  }
}

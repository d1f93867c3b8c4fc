// The render worker: runs the engine for live playback and keeps the audio
// thread's queue (ring_worklet.js) about a second ahead of what is
// heard. It renders only when the worklet reports frames played, so it
// does as much work as playback needs and never runs ahead further.
//
// From the page: {type: 'init', port, sampleRate}, {type: 'open', bytes,
// song, interpolation}, {type: 'seek', seconds}, {type: 'song', song},
// {type: 'interpolation', name}. To the page: {type: 'error', message}.

import { loadOrvane } from './orvane.js';

const CHUNK_FRAMES = 2048;
const AHEAD_SECONDS = 1.0;

const engine = loadOrvane();
let module = null;
let feed = null;
let outstanding = 0;  // frames sent to the worklet and not yet played
let targetFrames = 0;

function flush() {
  feed.postMessage({ type: 'flush' });
}

function fill() {
  while (module !== null && outstanding < targetFrames) {
    const position = module.position();
    const samples = module.render(CHUNK_FRAMES);
    if (samples.length === 0) break;
    feed.postMessage({ type: 'chunk', samples, position }, [samples.buffer]);
    outstanding += samples.length >> 1;
  }
}

async function handle(message) {
  const orvane = await engine;
  switch (message.type) {
    case 'init':
      feed = message.port;
      targetFrames = Math.ceil(message.sampleRate * AHEAD_SECONDS);
      feed.onmessage = (event) => {
        if (event.data.type === 'played') {
          outstanding -= event.data.frames;
          fill();
        }
      };
      self.sampleRate = message.sampleRate;
      return;
    case 'open':
      if (module !== null) module.close();
      module = null;
      flush();
      module = orvane.open(message.bytes);
      module.setSampleRate(self.sampleRate);
      module.setPassCount(0);  // the music loops, as in the player
      module.setInterpolation(message.interpolation);
      if (message.song && message.song !== module.song) module.selectSong(message.song);
      break;
    case 'seek':
      if (module === null) return;
      module.seek(message.seconds);
      flush();
      break;
    case 'song':
      if (module === null) return;
      module.selectSong(message.song);
      flush();
      break;
    case 'interpolation':
      if (module !== null) module.setInterpolation(message.name);
      return;
  }
  fill();
}

self.onmessage = (event) => {
  handle(event.data).catch((error) => self.postMessage({ type: 'error', message: error.message }));
};

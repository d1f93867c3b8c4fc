// The audio thread's side of playback: plays the chunks the render worker
// sends, from a queue of about a second, and never renders or waits
// itself. The page's main thread takes no part, so a busy page cannot
// starve it; when the queue runs dry (the worker was held up for longer
// than the queue lasts) it plays silence and counts an underrun.
//
// Messages from the worker (port handed over as {type: 'feed', port}):
//   {type: 'chunk', samples: Float32Array (interleaved L R), position}
//   {type: 'flush'}  drop everything queued (a seek, a new song or file)
// To the worker: {type: 'played', frames} as chunks are used up or dropped.
// To the page, about 25 times a second: {type: 'status', position,
//   seconds, peaks: [left, right], underruns, frames}.

class RingPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];     // chunks in arrival order
    this.offset = 0;     // frames of queue[0] already played
    this.feed = null;
    this.peaks = [0, 0];
    this.framesSinceStatus = 0;
    this.underruns = 0;
    this.framesPlayed = 0;  // since the last flush
    this.position = null;   // the position of the chunk now playing
    this.port.onmessage = (event) => {
      if (event.data.type === 'feed') {
        this.feed = event.data.port;
        this.feed.onmessage = (message) => this.receive(message.data);
      }
    };
  }

  receive(message) {
    if (message.type === 'chunk') {
      this.queue.push(message);
    } else if (message.type === 'flush') {
      let dropped = 0;
      for (const chunk of this.queue) dropped += chunk.samples.length >> 1;
      dropped -= this.offset;
      this.queue = [];
      this.offset = 0;
      this.framesPlayed = 0;
      this.position = null;
      if (dropped > 0) this.feed.postMessage({ type: 'played', frames: dropped });
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] ?? out[0];
    const frames = left.length;
    let written = 0;
    let finished = 0;
    while (written < frames && this.queue.length > 0) {
      const chunk = this.queue[0];
      const samples = chunk.samples;
      const available = (samples.length >> 1) - this.offset;
      const n = Math.min(available, frames - written);
      let peakL = this.peaks[0];
      let peakR = this.peaks[1];
      for (let i = 0, s = this.offset * 2; i < n; ++i, s += 2) {
        const l = samples[s];
        const r = samples[s + 1];
        left[written + i] = l;
        right[written + i] = r;
        const al = Math.abs(l);
        const ar = Math.abs(r);
        if (al > peakL) peakL = al;
        if (ar > peakR) peakR = ar;
      }
      this.peaks[0] = peakL;
      this.peaks[1] = peakR;
      if (this.position === null || this.offset === 0) this.position = chunk.position;
      this.offset += n;
      written += n;
      if (n === available) {
        finished += samples.length >> 1;
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (written < frames) {
      left.fill(0, written);
      right.fill(0, written);
      // An empty queue before anything was sent (a page with no song yet,
      // the moment after a seek) is no underrun.
      if (this.framesPlayed > 0 && this.position !== null) ++this.underruns;
    }
    this.framesPlayed += written;
    if (finished > 0 && this.feed) this.feed.postMessage({ type: 'played', frames: finished });

    this.framesSinceStatus += frames;
    if (this.framesSinceStatus >= sampleRate / 25) {
      const seconds = this.position
        ? this.position.seconds + (this.queue.length > 0 ? this.offset : 0) / sampleRate
        : null;
      this.port.postMessage({
        type: 'status', position: this.position, seconds, peaks: this.peaks,
        underruns: this.underruns, frames: this.framesPlayed,
      });
      this.peaks = [0, 0];
      this.framesSinceStatus = 0;
    }
    return true;
  }
}

registerProcessor('orvane-ring-player', RingPlayer);

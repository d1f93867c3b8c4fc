// Live playback: an AudioContext whose AudioWorklet (ring_worklet.js)
// plays what a dedicated worker (render_worker.js) renders. Both run off
// the page's main thread, so the music does not stop while the page is
// busy; the page only hears about position and levels.

export class AudioOutput {
  // onStatus({position, seconds, peaks, underruns, frames}); onError(text).
  constructor(onStatus, onError) {
    this.onStatus = onStatus;
    this.onError = onError;
    this.context = null;
    this.worker = null;
    this.latest = null;
  }

  async start() {
    if (this.context) return;
    const context = new AudioContext({ latencyHint: 'playback' });
    await context.audioWorklet.addModule(new URL('./ring_worklet.js', import.meta.url));
    const node = new AudioWorkletNode(context, 'orvane-ring-player', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(context.destination);
    node.port.onmessage = (event) => {
      this.latest = event.data;
      this.onStatus(event.data);
    };
    const worker = new Worker(new URL('./render_worker.js', import.meta.url), { type: 'module' });
    worker.onmessage = (event) => { if (event.data.type === 'error') this.onError(event.data.message); };
    worker.onerror = (event) => this.onError(event.message || 'the render worker failed');
    const channel = new MessageChannel();
    node.port.postMessage({ type: 'feed', port: channel.port2 }, [channel.port2]);
    worker.postMessage({ type: 'init', port: channel.port1, sampleRate: context.sampleRate }, [channel.port1]);
    this.context = context;
    this.node = node;
    this.worker = worker;
  }

  get running() { return this.context !== null && this.context.state === 'running'; }

  // Starts playing `bytes` (a copy is sent) from the start of `song`.
  async open(bytes, song, interpolation) {
    await this.start();
    this.worker.postMessage({ type: 'open', bytes: bytes.slice(), song, interpolation });
  }

  // Resumes the context. A browser that wants a user gesture first keeps
  // it suspended (its promise may never settle), so this waits briefly.
  async play() {
    await this.start();
    await Promise.race([this.context.resume(), new Promise((resolve) => setTimeout(resolve, 500))]);
  }

  async pause() {
    if (this.context) await this.context.suspend();
  }

  seek(seconds) { this.worker?.postMessage({ type: 'seek', seconds }); }
  selectSong(song) { this.worker?.postMessage({ type: 'song', song }); }
  setInterpolation(name) { this.worker?.postMessage({ type: 'interpolation', name }); }
}

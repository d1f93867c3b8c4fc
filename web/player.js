// The page: opens a file (picker, drop, ?file=URL), shows what it is,
// plays it through AudioOutput, and exports the .it image or a WAV.
// With ?render=URL it runs the test hook instead (render_hook.js).

import { loadOrvane } from './orvane.js';
import { AudioOutput } from './audio_output.js';
import { runRenderHook } from './render_hook.js';
import { wavFile } from './wav.js';

const $ = (id) => document.getElementById(id);

const page = {
  orvane: null,
  module: null,  // the open file, for its metadata and exports
  bytes: null,
  name: '',
  playing: false,
  seeking: false,
  levels: [0, 0],
};
// Read by the browser tests.
window.orvanePage = page;

function formatTime(seconds) {
  if (!(seconds >= 0)) return '-:--';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function showMessage(text, isError) {
  const message = $('message');
  message.textContent = text;
  message.className = isError ? 'error' : '';
  message.hidden = !text;
}

function setPlayingLabel() {
  $('play').textContent = page.playing ? 'Pause' : 'Play';
}

function showSongFacts() {
  const m = page.module;
  $('title').textContent = m.title || page.name;
  $('kind').textContent = m.kind;
  $('channels').textContent = m.channels;
  const seconds = m.duration;
  $('duration').textContent = seconds < 0 ? 'over an hour' : `${formatTime(seconds)}${m.loops ? ', loops' : ''}`;
  $('length').textContent = formatTime(seconds);
  $('seek').max = String(seconds > 0 ? seconds : 1);
  $('seek').value = '0';
  $('time').textContent = formatTime(0);
  document.title = `${m.title || page.name} - Orvane module player`;
}

function fillSongMenu() {
  const m = page.module;
  const menu = $('songs');
  menu.replaceChildren();
  for (let k = 1; k <= m.songCount; ++k) {
    const id = m.songId(k);
    menu.add(new Option(id ? `${k}: ${id}` : `Song ${k}`, String(k), false, k === m.song));
  }
  $('song-choice').hidden = m.songCount < 2;
}

// Opens `bytes` as the current file and starts playing it. A file that
// cannot be played leaves the page (and any song playing) as it was.
async function openFile(bytes, name) {
  let module;
  try {
    module = page.orvane.open(bytes);
  } catch (error) {
    showMessage(`${name} cannot be played: ${error.message}`, true);
    return false;
  }
  page.module?.close();
  page.module = module;
  page.bytes = bytes;
  page.name = name;
  showMessage('', false);
  $('song').hidden = false;
  showSongFacts();
  fillSongMenu();
  try {
    await page.output.open(bytes, module.song, $('interpolation').value);
  } catch (error) {
    // The file is shown and can be exported; only sound is missing.
    showMessage(`Sound cannot start in this browser: ${error.message}`, true);
    return false;
  }
  await play();
  return true;
}

async function play() {
  try {
    await page.output.play();
  } catch (error) {
    showMessage(`Sound cannot start: ${error.message}`, true);
  }
  page.playing = page.output.running;
  // A browser that wants a click before sound starts keeps the context
  // suspended until the Play button is pressed.
  if (!page.playing) showMessage('Press Play to start the music.', false);
  else if ($('message').className !== 'error') showMessage('', false);
  setPlayingLabel();
}

async function togglePlay() {
  if (!page.module) return;
  if (page.playing) {
    await page.output.pause();
    page.playing = false;
    setPlayingLabel();
  } else {
    await play();
  }
}

function onStatus(status) {
  if (status.position) {
    $('order').textContent = status.position.order;
    $('row').textContent = status.position.row;
    $('tempo').textContent = status.position.tempo;
    $('speed').textContent = status.position.speed;
  }
  if (status.seconds !== null && page.module) {
    // Playback loops: the time shown is within the current pass.
    const length = page.module.duration;
    const seconds = length > 0 ? status.seconds % length : status.seconds;
    $('time').textContent = formatTime(seconds);
    if (!page.seeking) $('seek').value = String(seconds);
  }
  // Peaks since the last status, with a short fall so the bars move smoothly.
  for (let i = 0; i < 2; ++i) {
    page.levels[i] = Math.max(status.peaks[i], page.levels[i] * 0.7);
  }
  $('level-left').style.width = `${Math.min(1, page.levels[0]) * 100}%`;
  $('level-right').style.width = `${Math.min(1, page.levels[1]) * 100}%`;
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function baseName() {
  const name = page.name.replace(/\.[^./]*$/, '') || 'song';
  return page.module.songCount > 1 ? `${name}-${page.module.song}` : name;
}

// One pass of the song playing, rendered on a module of its own in slices,
// so the page stays responsive and playback is not disturbed.
async function exportWav() {
  const button = $('export-wav');
  button.disabled = true;
  const module = page.orvane.open(page.bytes);
  try {
    if (page.module.song !== module.song) module.selectSong(page.module.song);
    module.setInterpolation($('interpolation').value);
    const rate = 44100;
    const chunks = [];
    for (;;) {
      const chunk = module.renderS16(rate);
      if (chunk.length > 0) chunks.push(chunk);
      if (chunk.length < rate * 2) break;
      button.textContent = `WAV ${formatTime(chunks.length)}`;
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    download(wavFile(chunks, rate), `${baseName()}.wav`, 'audio/wav');
  } catch (error) {
    showMessage(`The WAV cannot be made: ${error.message}`, true);
  } finally {
    module.close();
    button.textContent = 'Export WAV';
    button.disabled = false;
  }
}

async function openUrl(url) {
  showMessage(`Loading ${url}...`, false);
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop());
    await openFile(new Uint8Array(await response.arrayBuffer()), name);
  } catch (error) {
    showMessage(`${url} cannot be loaded: ${error.message}`, true);
  }
}

async function openPicked(file) {
  if (file) await openFile(new Uint8Array(await file.arrayBuffer()), file.name);
}

function wireControls() {
  $('picker').addEventListener('change', (event) => openPicked(event.target.files[0]));
  const drop = $('drop');
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (event) => { event.preventDefault(); drop.classList.add('over'); });
  }
  document.addEventListener('dragleave', () => drop.classList.remove('over'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    openPicked(event.dataTransfer.files[0]);
  });

  $('play').addEventListener('click', togglePlay);
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Space' || event.target.matches('input[type=file], select, button')) return;
    event.preventDefault();
    togglePlay();
  });

  const seek = $('seek');
  seek.addEventListener('input', () => {
    page.seeking = true;
    $('time').textContent = formatTime(Number(seek.value));
  });
  seek.addEventListener('change', () => {
    page.seeking = false;
    page.output.seek(Number(seek.value));
  });

  $('songs').addEventListener('change', (event) => {
    const song = Number(event.target.value);
    page.module.selectSong(song);
    showSongFacts();
    page.output.selectSong(song);
  });
  $('interpolation').addEventListener('change', (event) => {
    page.output.setInterpolation(event.target.value);
  });
  $('export-it').addEventListener('click', () => {
    download(page.module.itImage(), `${baseName()}.it`, 'application/octet-stream');
  });
  $('export-wav').addEventListener('click', exportWav);
}

async function main() {
  const params = new URLSearchParams(location.search);
  try {
    page.orvane = await loadOrvane();
  } catch (error) {
    showMessage(`The player cannot start in this browser: ${error.message}`, true);
    document.title = `error: ${error.message}`;
    return;
  }
  if (params.has('render')) {
    await runRenderHook(page.orvane, params);
    return;
  }
  page.output = new AudioOutput(onStatus, (text) => showMessage(`Playback stopped: ${text}`, true));
  wireControls();
  if (params.has('file')) await openUrl(params.get('file'));
}

main();

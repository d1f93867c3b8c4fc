// The text `orvane info --json` prints for a module, from the library's
// metadata, so a page and the command line describe a file alike.

// Module text is 8-bit: bytes outside printable ASCII are escaped as
// Latin-1 code points, so the JSON is always valid.
function jsonString(text) {
  let out = '"';
  for (let i = 0; i < text.length; ++i) {
    const byte = text.charCodeAt(i);
    if (byte === 0x22 || byte === 0x5c) out += '\\' + text[i];
    else if (byte < 0x20 || byte >= 0x7f) out += '\\u' + byte.toString(16).padStart(4, '0');
    else out += text[i];
  }
  return out + '"';
}

function jsonNames(names) {
  if (names.length === 0) return '[]';
  return '[' + names.map((name, i) => `\n    {"number": ${i + 1}, "name": ${jsonString(name)}}`).join(',') + '\n  ]';
}

// One pass's length as the command line measures it: seconds, whether it
// ends within the hour it looks, whether that end jumps back.
function lengthOf(module) {
  const seconds = module.duration;
  return { seconds: seconds < 0 ? 3600 : seconds, ended: seconds >= 0, loops: module.loops };
}

function lengthFields(length) {
  return `"lengthSeconds": ${length.seconds.toFixed(3)}, "endsWithinHour": ${length.ended}, "loops": ${length.loops}`;
}

// `module` is at the song it opened with (the file's default); it is left
// at that song. Speed and tempo are the song's start values.
export function infoJson(module, fileName) {
  const start = module.position();
  const length = lengthOf(module);
  const lines = [
    `  "file": ${jsonString(fileName)},`,
    `  "kind": "${module.kind}",`,
    `  "title": ${jsonString(module.title)},`,
    `  "channels": ${module.channels},`,
    `  "orders": ${module.orders},`,
    `  "patterns": ${module.patterns},`,
    `  "samples": ${jsonNames(module.sampleNames)},`,
    `  "instruments": ${jsonNames(module.instrumentNames)},`,
    `  "initialSpeed": ${start.speed},`,
    `  "initialTempo": ${start.tempo},`,
    `  "lengthSeconds": ${length.seconds.toFixed(3)},`,
    `  "endsWithinHour": ${length.ended},`,
    `  "loops": ${length.loops}${module.songCount > 1 ? ',' : ''}`,
  ];
  if (module.songCount > 1) {
    const defaultSong = module.song;
    const songs = [];
    for (let k = 1; k <= module.songCount; ++k) {
      module.selectSong(k);
      songs.push(`\n    {"number": ${k}, "id": ${jsonString(module.songId(k))}, "orders": ${module.orders}, ` +
        `${lengthFields(lengthOf(module))}, "default": ${k === defaultSong}}`);
    }
    module.selectSong(defaultSong);
    lines.push(`  "songs": [${songs.join(',')}\n  ]`);
  }
  return '{\n' + lines.join('\n') + '\n}\n';
}

// A 16-bit stereo PCM WAV file from the library's 16-bit render
// (interleaved Int16Array chunks).

export function wavFile(chunks, sampleRate) {
  let values = 0;
  for (const chunk of chunks) values += chunk.length;
  const dataBytes = values * 2;
  const bytes = new Uint8Array(44 + dataBytes);
  const view = new DataView(bytes.buffer);
  const text = (offset, s) => { for (let i = 0; i < s.length; ++i) bytes[offset + i] = s.charCodeAt(i); };
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);               // PCM
  view.setUint16(22, 2, true);               // stereo
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 4, true);  // bytes per second
  view.setUint16(32, 4, true);               // bytes per frame
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  let at = 44;
  for (const chunk of chunks) {
    for (let i = 0; i < chunk.length; ++i, at += 2) view.setInt16(at, chunk[i], true);
  }
  return bytes;
}

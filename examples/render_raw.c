/* Renders a PSM or J2B module through liborvane as raw 32-bit float stereo
 * at 44100 Hz on standard output, one pass through the song:
 *   cc render_raw.c $(pkg-config --cflags --libs orvane) -o render_raw
 *   ./render_raw song.psm | aplay -f FLOAT_LE -c 2 -r 44100 */
#include <stdio.h>
#include <orvane/orvane.h>

int main(int argc, char **argv) {
  orvane_module *module;
  float frames[2 * 4096];
  size_t count;
  orvane_result result = argc == 2 ? orvane_open_file(argv[1], &module) : ORVANE_ERROR_INVALID_ARGUMENT;
  if (result != ORVANE_OK) {
    fprintf(stderr, "%s: %s\n", argc == 2 ? argv[1] : "usage: render_raw FILE", orvane_result_text(result));
    return 1;
  }
  fprintf(stderr, "%s: %.1f s\n", orvane_get_title(module), orvane_get_duration(module));
  while ((count = orvane_render_f32(module, frames, 4096)) > 0) fwrite(frames, sizeof(float) * 2, count, stdout);
  orvane_close(module);
  return 0;
}

"""The Python package over the library in the build tree: it renders what
the C interface renders, decodes text as it says, and turns failures into
orvane.Error with the library's result."""

import array
import io
import os
import struct
import unittest

import orvane

EXAMPLES = os.environ["ORVANE_EXAMPLES"]
DEMOS = ["demo.psm", "demo_amff.j2b", "demo_am.j2b"]
TITLE_OFFSET = 4  # the IT header's 26-byte song name


def demo(name):
    return os.path.join(EXAMPLES, name)


def read(name):
    with open(demo(name), "rb") as f:
        return f.read()


def render_start(module, seconds=5):
    """The first seconds as bytes."""
    return b"".join(module.render(4096, as_bytes=True) for _ in range(seconds * 44100 // 4096))


class Rendering(unittest.TestCase):
    def test_floats_bytes_and_integers_agree(self):
        with orvane.Module(demo("demo.psm")) as floats, orvane.Module(demo("demo.psm")) as raw, \
                orvane.Module(demo("demo.psm")) as pcm:
            a = floats.render(1000)
            self.assertIsInstance(a, array.array)
            self.assertEqual(len(a), 2000)
            self.assertEqual(raw.render(1000, as_bytes=True), a.tobytes())
            s16 = pcm.render(1000, sample_format="s16")
            self.assertEqual(s16.typecode, "h")
            for f, i in zip(a, s16):
                self.assertLessEqual(abs(round(f * 32767) - i), 1)

    def test_a_path_bytes_and_a_file_object_open_the_same_module(self):
        for name in DEMOS:
            data = read(name)
            expected = render_start(orvane.Module(demo(name)))
            with open(demo(name), "rb") as stream:
                for source in (data, bytearray(data), io.BytesIO(data), stream):
                    with self.subTest(name=name, source=type(source).__name__):
                        with orvane.Module(source) as m:
                            self.assertEqual(render_start(m), expected)

    def test_controls_reach_the_render(self):
        with orvane.Module(demo("demo_amff.j2b")) as plain, orvane.Module(demo("demo_amff.j2b")) as m:
            m.gain_db = -6.0206
            m.stereo_separation = 0
            a, b = plain.render(4096), m.render(4096)
            for i in range(0, len(b), 2):
                self.assertEqual(b[i], b[i + 1])
            self.assertEqual(b[100], struct.unpack("f", struct.pack("f", (a[100] + a[101]) / 2 * 0.5))[0])
            m.tempo_factor = 2
            self.assertEqual(m.tempo_factor, 2.0)
            m.set_channel_mute(3)
            self.assertTrue(m.channel_muted(3))
            m.set_channel_solo(0)
            self.assertTrue(m.channel_muted(1))
            m.set_interpolation("linear")
            with self.assertRaises(ValueError):
                m.set_interpolation("sinc16")


class Metadata(unittest.TestCase):
    def test_properties_songs_and_position(self):
        with orvane.Module(demo("demo.psm")) as m:
            self.assertEqual(m.kind, "psm")
            self.assertEqual(m.songs, ["MAINSONG"])
            self.assertEqual(m.song, 1)
            self.assertAlmostEqual(m.song_duration(1), m.duration)
            self.assertFalse(m.loops)
            self.assertEqual(m.sample_names[:3], ["SQUARE", "SAW", "SINE"])
            self.assertTrue(m.it_image.startswith(b"IMPM"))
            m.seek(order=1)
            self.assertEqual(m.order, 1)
            self.assertEqual(m.row, 0)
            m.render(64)
            self.assertGreater(m.pattern_rows(m.pattern), 0)
            self.assertIsInstance(m.cell(m.pattern, 0, 0), dict)
            self.assertGreaterEqual(m.channel_level(0), 0.0)
        self.assertEqual(orvane.probe(read("demo_am.j2b")[:64]), "j2b")
        self.assertIsNone(orvane.probe(b"RIFF...."))
        self.assertEqual(orvane.version().count("."), 2)

    def test_module_text_is_code_page_437(self):
        image = bytearray(orvane.Module(demo("demo.psm")).it_image)
        image[TITLE_OFFSET:TITLE_OFFSET + 6] = b"Caf\x82 \xb0"
        with orvane.Module(bytes(image)) as m:
            self.assertTrue(m.title.startswith("Café ░"), m.title)


class Failures(unittest.TestCase):
    def test_errors_carry_the_result(self):
        cases = [
            (lambda: orvane.Module(b"not a module"), 3),
            (lambda: orvane.Module(os.path.join(EXAMPLES, "missing.psm")), 2),
        ]
        m = orvane.Module(demo("demo.psm"))
        cases += [
            (lambda: setattr(m, "song", 2), 10),
            (lambda: m.seek(order=99), 9),
            (lambda: setattr(m, "sample_rate", 7999), 1),
            (lambda: setattr(m, "tempo_factor", 5), 1),
            (lambda: m.set_channel_mute(64), 1),
            (lambda: m.cell(999, 0, 0), 1),
        ]
        for call, result in cases:
            with self.assertRaises(orvane.Error) as caught:
                call()
            self.assertEqual(caught.exception.result, result)
        self.assertEqual(str(orvane.Error(10)), "The module has no such song")
        with self.assertRaises(IndexError):
            m.song_duration(2)
        m.close()
        m.close()
        with self.assertRaises(ValueError):
            m.render(1)


if __name__ == "__main__":
    unittest.main()

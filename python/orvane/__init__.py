"""Plays the music modules of the Orvane games (PSM and J2B, and the IT
modules they convert to) through liborvane.

    import orvane
    with orvane.Module("song.psm") as m:
        print(m.title, m.duration)
        while True:
            frames = m.render(4096)          # array('f'), interleaved stereo
            if not frames:
                break

Text from a module is decoded from code page 437, the games' own; the
library's own texts (results, version) are ASCII. Failures raise
orvane.Error, whose .result is the library's result code.

The shared library is found through the ORVANE_LIBRARY environment variable
(a path), else beside this package as `cmake --install` put it, else by the
system's loader ("liborvane.so.0").
"""

import array
import ctypes
import os

from . import _location

__all__ = ["Module", "Error", "probe", "version", "KIND_NONE", "KIND_PSM", "KIND_J2B", "KIND_IT",
           "INTERPOLATIONS", "TEXT_ENCODING"]

TEXT_ENCODING = "cp437"

KIND_NONE, KIND_PSM, KIND_J2B, KIND_IT = 0, 1, 2, 3
_KIND_NAMES = {KIND_NONE: None, KIND_PSM: "psm", KIND_J2B: "j2b", KIND_IT: "it"}
INTERPOLATIONS = {"sinc8": 0, "cubic": 1, "linear": 2, "none": 3}

_OK = 0


def _load_library():
    candidates = []
    if os.environ.get("ORVANE_LIBRARY"):
        candidates.append(os.environ["ORVANE_LIBRARY"])
    if _location.LIBRARY:
        candidates.append(os.path.normpath(os.path.join(os.path.dirname(__file__), _location.LIBRARY)))
    candidates.append("liborvane.so.0")
    errors = []
    for candidate in candidates:
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(str(error))
    raise ImportError("liborvane not found: " + "; ".join(errors))


_lib = _load_library()


class _Cell(ctypes.Structure):
    _fields_ = [("fields", ctypes.c_uint8), ("note", ctypes.c_uint8), ("instrument", ctypes.c_uint8),
                ("volume", ctypes.c_uint8), ("command", ctypes.c_uint8), ("parameter", ctypes.c_uint8)]


_READ = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
_SEEK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64, ctypes.c_int)
_TELL = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p)


class _Io(ctypes.Structure):
    _fields_ = [("read", _READ), ("seek", _SEEK), ("tell", _TELL)]


def _open_stream(stream, handle):
    """Opens through the library's callbacks from a binary file object."""
    failed = []

    def read(_, buffer, size):
        try:
            data = stream.read(size)
        except OSError as error:
            failed.append(error)
            return 0
        ctypes.memmove(buffer, data, len(data))
        return len(data)

    def seek(_, offset, whence):
        try:
            stream.seek(offset, whence)
            return 0
        except OSError:
            return -1

    def tell(_):
        try:
            return stream.tell()
        except OSError:
            return -1

    seekable = getattr(stream, "seekable", lambda: False)()
    io = _Io(_READ(read), _SEEK(seek) if seekable else _SEEK(), _TELL(tell) if seekable else _TELL())
    return _lib.orvane_open_callbacks(ctypes.byref(io), None, ctypes.byref(handle))


def _declare():
    m = ctypes.c_void_p
    u32, i32, f64, sz = ctypes.c_uint32, ctypes.c_int, ctypes.c_double, ctypes.c_size_t
    text = ctypes.c_char_p
    table = {
        "orvane_version": (text, []),
        "orvane_result_text": (text, [i32]),
        "orvane_probe": (i32, [ctypes.c_void_p, sz, ctypes.POINTER(i32)]),
        "orvane_open_memory": (i32, [ctypes.c_void_p, sz, ctypes.POINTER(m)]),
        "orvane_open_file": (i32, [text, ctypes.POINTER(m)]),
        "orvane_open_callbacks": (i32, [ctypes.POINTER(_Io), ctypes.c_void_p, ctypes.POINTER(m)]),
        "orvane_close": (None, [m]),
        "orvane_get_kind": (i32, [m]),
        "orvane_get_title": (text, [m]),
        "orvane_get_channel_count": (u32, [m]),
        "orvane_get_order_count": (u32, [m]),
        "orvane_get_pattern_count": (u32, [m]),
        "orvane_get_sample_count": (u32, [m]),
        "orvane_get_instrument_count": (u32, [m]),
        "orvane_get_sample_name": (text, [m, u32]),
        "orvane_get_instrument_name": (text, [m, u32]),
        "orvane_get_duration": (f64, [m]),
        "orvane_get_loops": (i32, [m]),
        "orvane_get_it_image": (i32, [m, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)), ctypes.POINTER(sz)]),
        "orvane_get_song_count": (u32, [m]),
        "orvane_get_song": (u32, [m]),
        "orvane_get_song_id": (text, [m, u32]),
        "orvane_select_song": (i32, [m, u32]),
        "orvane_get_song_duration": (f64, [m, u32]),
        "orvane_set_sample_rate": (i32, [m, u32]),
        "orvane_get_sample_rate": (u32, [m]),
        "orvane_set_interpolation": (i32, [m, i32]),
        "orvane_set_pass_count": (i32, [m, u32]),
        "orvane_get_pass_count": (u32, [m]),
        "orvane_set_gain_db": (i32, [m, f64]),
        "orvane_get_gain_db": (f64, [m]),
        "orvane_get_clipped_samples": (ctypes.c_uint64, [m]),
        "orvane_set_stereo_separation": (i32, [m, u32]),
        "orvane_get_stereo_separation": (u32, [m]),
        "orvane_set_channel_mute": (i32, [m, u32, i32]),
        "orvane_set_channel_solo": (i32, [m, u32, i32]),
        "orvane_get_channel_muted": (i32, [m, u32]),
        "orvane_set_tempo_factor": (i32, [m, f64]),
        "orvane_get_tempo_factor": (f64, [m]),
        "orvane_render_f32": (sz, [m, ctypes.c_void_p, sz]),
        "orvane_render_s16": (sz, [m, ctypes.c_void_p, sz]),
        "orvane_is_finished": (i32, [m]),
        "orvane_seek_time": (i32, [m, f64]),
        "orvane_seek_order": (i32, [m, u32]),
        "orvane_get_position_seconds": (f64, [m]),
        "orvane_get_order": (u32, [m]),
        "orvane_get_row": (u32, [m]),
        "orvane_get_speed": (u32, [m]),
        "orvane_get_tempo": (u32, [m]),
        "orvane_get_passes_ended": (u32, [m]),
        "orvane_get_pattern": (u32, [m]),
        "orvane_get_pattern_row_count": (u32, [m, u32]),
        "orvane_get_channel_level": (ctypes.c_float, [m, u32]),
        "orvane_get_pattern_row_cell": (i32, [m, u32, u32, u32, ctypes.POINTER(_Cell)]),
    }
    for name, (restype, argtypes) in table.items():
        function = getattr(_lib, name)
        function.restype = restype
        function.argtypes = argtypes


_declare()


class Error(Exception):
    """A call into liborvane failed; .result is its result code."""

    def __init__(self, result):
        super().__init__(_lib.orvane_result_text(result).decode("ascii"))
        self.result = result


def _check(result):
    if result != _OK:
        raise Error(result)


def _text(raw):
    return None if raw is None else raw.decode(TEXT_ENCODING)


def version():
    """The library's version, e.g. "0.1.0"."""
    return _lib.orvane_version().decode("ascii")


def probe(data):
    """The kind ("psm", "j2b" or "it") of a module from its first bytes, or
    None when it is none of them."""
    data = bytes(data)
    kind = ctypes.c_int(0)
    result = _lib.orvane_probe(data, len(data), ctypes.byref(kind))
    return _KIND_NAMES[kind.value] if result == _OK else None


class Module:
    """A module opened from a path (str or os.PathLike), from bytes, or from
    a binary file object (read whole through the library's callbacks)."""

    def __init__(self, path_or_bytes):
        self._m = None
        handle = ctypes.c_void_p()
        if isinstance(path_or_bytes, (bytes, bytearray, memoryview)):
            data = bytes(path_or_bytes)
            _check(_lib.orvane_open_memory(data, len(data), ctypes.byref(handle)))
        elif hasattr(path_or_bytes, "read"):
            _check(_open_stream(path_or_bytes, handle))
        else:
            _check(_lib.orvane_open_file(os.fsencode(path_or_bytes), ctypes.byref(handle)))
        self._m = handle

    def close(self):
        """Frees the module; a second close does nothing."""
        if self._m:
            _lib.orvane_close(self._m)
            self._m = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_m", None):
            self.close()

    @property
    def _handle(self):
        if not self._m:
            raise ValueError("the module is closed")
        return self._m

    # Metadata.
    @property
    def kind(self):
        return _KIND_NAMES[_lib.orvane_get_kind(self._handle)]

    @property
    def title(self):
        return _text(_lib.orvane_get_title(self._handle))

    @property
    def channel_count(self):
        return _lib.orvane_get_channel_count(self._handle)

    @property
    def order_count(self):
        return _lib.orvane_get_order_count(self._handle)

    @property
    def pattern_count(self):
        return _lib.orvane_get_pattern_count(self._handle)

    @property
    def sample_names(self):
        m = self._handle
        return [_text(_lib.orvane_get_sample_name(m, i)) for i in range(_lib.orvane_get_sample_count(m))]

    @property
    def instrument_names(self):
        m = self._handle
        return [_text(_lib.orvane_get_instrument_name(m, i)) for i in range(_lib.orvane_get_instrument_count(m))]

    @property
    def duration(self):
        """Seconds the pass count plays; None when the song does not end
        within an hour."""
        seconds = _lib.orvane_get_duration(self._handle)
        return None if seconds < 0 else seconds

    @property
    def loops(self):
        return bool(_lib.orvane_get_loops(self._handle))

    @property
    def it_image(self):
        """The converted IT image as bytes."""
        data = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_size_t(0)
        _check(_lib.orvane_get_it_image(self._handle, ctypes.byref(data), ctypes.byref(size)))
        return ctypes.string_at(data, size.value)

    # Songs.
    @property
    def songs(self):
        """The ids of the module's songs, song 1 first."""
        m = self._handle
        return [_text(_lib.orvane_get_song_id(m, k)) for k in range(1, _lib.orvane_get_song_count(m) + 1)]

    @property
    def song(self):
        """The song loaded, from 1; setting it loads that song at its start."""
        return _lib.orvane_get_song(self._handle)

    @song.setter
    def song(self, number):
        _check(_lib.orvane_select_song(self._handle, number))

    def song_duration(self, number):
        """Seconds song `number` plays, without changing what plays; None
        when it does not end within an hour."""
        if not 1 <= number <= _lib.orvane_get_song_count(self._handle):
            raise IndexError("no song %d" % number)
        seconds = _lib.orvane_get_song_duration(self._handle, number)
        return None if seconds < 0 else seconds

    # Settings and controls.
    def _setting(getter, setter, convert=int, doc=None):
        def get(self):
            return getattr(_lib, getter)(self._handle)

        def set_(self, value):
            _check(getattr(_lib, setter)(self._handle, convert(value)))
        return property(get, set_, doc=doc)

    sample_rate = _setting("orvane_get_sample_rate", "orvane_set_sample_rate",
                           doc="Output rate in Hz, 8000..192000.")
    pass_count = _setting("orvane_get_pass_count", "orvane_set_pass_count",
                          doc="Passes before rendering ends; 0 plays for ever.")
    gain_db = _setting("orvane_get_gain_db", "orvane_set_gain_db", float,
                       doc="Master gain in dB (float output is not clipped).")
    stereo_separation = _setting("orvane_get_stereo_separation",
                                 "orvane_set_stereo_separation",
                                 doc="Percent: 0 mono, 100 as the module, up to 200.")
    tempo_factor = _setting("orvane_get_tempo_factor", "orvane_set_tempo_factor", float,
                            doc="0.25..4: faster or slower at the same pitch.")
    del _setting

    def set_interpolation(self, name):
        """"sinc8" (the default), "cubic", "linear" or "none"."""
        if name not in INTERPOLATIONS:
            raise ValueError("interpolation is one of " + ", ".join(INTERPOLATIONS))
        _check(_lib.orvane_set_interpolation(self._handle, INTERPOLATIONS[name]))

    def set_channel_mute(self, channel, mute=True):
        _check(_lib.orvane_set_channel_mute(self._handle, channel, 1 if mute else 0))

    def set_channel_solo(self, channel, solo=True):
        _check(_lib.orvane_set_channel_solo(self._handle, channel, 1 if solo else 0))

    def channel_muted(self, channel):
        return bool(_lib.orvane_get_channel_muted(self._handle, channel))

    @property
    def clipped_samples(self):
        return _lib.orvane_get_clipped_samples(self._handle)

    # Rendering.
    def render(self, frames, as_bytes=False, sample_format="f32"):
        """Up to `frames` interleaved stereo frames: array('f') (1.0 full
        scale) for "f32" or array('h') for "s16", or their bytes in the
        machine's order when as_bytes. Fewer only at the end of the last
        pass, then none."""
        if sample_format not in ("f32", "s16"):
            raise ValueError('sample_format is "f32" or "s16"')
        samples = array.array("f" if sample_format == "f32" else "h", bytes(0))
        samples.frombytes(bytes(frames * 2 * samples.itemsize))
        address, _ = samples.buffer_info()
        render = _lib.orvane_render_f32 if sample_format == "f32" else _lib.orvane_render_s16
        done = render(self._handle, address, frames)
        del samples[done * 2:]
        return samples.tobytes() if as_bytes else samples

    @property
    def finished(self):
        return bool(_lib.orvane_is_finished(self._handle))

    # Seeking and position.
    def seek(self, seconds=None, order=None):
        """Goes to a song time in seconds, or to the first row of an order
        list entry. Raises Error when the song never gets there."""
        if (seconds is None) == (order is None):
            raise ValueError("seek to a time or to an order")
        if seconds is not None:
            _check(_lib.orvane_seek_time(self._handle, float(seconds)))
        else:
            _check(_lib.orvane_seek_order(self._handle, order))

    @property
    def position(self):
        return _lib.orvane_get_position_seconds(self._handle)

    @property
    def order(self):
        return _lib.orvane_get_order(self._handle)

    @property
    def row(self):
        return _lib.orvane_get_row(self._handle)

    @property
    def pattern(self):
        return _lib.orvane_get_pattern(self._handle)

    @property
    def speed(self):
        return _lib.orvane_get_speed(self._handle)

    @property
    def tempo(self):
        return _lib.orvane_get_tempo(self._handle)

    @property
    def passes_ended(self):
        return _lib.orvane_get_passes_ended(self._handle)

    # Visualisation.
    def channel_level(self, channel):
        """0..1: how loud the channel played in the block just rendered;
        levels are measured from the first call on, which answers 0."""
        return _lib.orvane_get_channel_level(self._handle, channel)

    def pattern_rows(self, pattern):
        return _lib.orvane_get_pattern_row_count(self._handle, pattern)

    def cell(self, pattern, row, channel):
        """A pattern cell as a dict of the fields it has (note, instrument,
        volume, command, parameter)."""
        cell = _Cell()
        _check(_lib.orvane_get_pattern_row_cell(self._handle, pattern, row, channel, ctypes.byref(cell)))
        out = {}
        if cell.fields & 1:
            out["note"] = cell.note
        if cell.fields & 2:
            out["instrument"] = cell.instrument
        if cell.fields & 4:
            out["volume"] = cell.volume
        if cell.fields & 8:
            out["command"] = cell.command
            out["parameter"] = cell.parameter
        return out


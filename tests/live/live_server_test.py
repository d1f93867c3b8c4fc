#!/usr/bin/env python3
"""Live playback through real sound servers, recorded from their sink.

Each run starts a throw-away sound server of its own (its own runtime
folder, one null sink made the default, as a user's server has), plays a
module through it with `orvane play` (or the window program), records the
sink's monitor with `parec`, and compares the recording with
`orvane render --float` of the same module at the player's volume.

Servers (--server): PulseAudio with the null sink's defaults (`pulse`), with
`norewinds=1` (`pulse-norewinds`), with a float sink (`pulse-float`), and
PipeWire with its PulseAudio service and WirePlumber (`pipewire`).

  steady     10 s of playing: the recording equals the render with one
             constant lag, the status never says the output is lost, and
             the clock keeps within 0.2 s of the wall clock.
  reconnect  the server stops while playing and a new one starts 3 s later:
             sound must come back within 3 s of the new server accepting
             clients, continuing where it stopped; `q` then quits with 0.
  load       `steady` while three busy processes load every core. Only where
             the player's run fails does a plain client (paplay, or pw-play
             on PipeWire) play the same render under the same load: a run
             where it too has gaps decides nothing and is run again; a run
             where only the player gapped fails, and so does a test where
             no run decided.

--unprivileged runs the player without the right to raise its threads'
priority (CAP_SYS_NICE dropped), as an ordinary user runs it.

Exits 77 (CTest's skip) only when a server cannot be started at all, and
says why.
"""

import argparse
import array
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
VOLUME = 0.3           # `orvane play` plays at the window's starting volume
TOLERANCE = 2e-4       # a sink at the player's rate changes samples by no more
                       # than 16-bit rounding
PLAY_SECONDS = 10      # each steady or loaded run
# The device buffer the player asks for (one pull of 8192 frames); the
# control asks for the same, so that it meets the same deadlines.
DEVICE_BUFFER_MSEC = 186
SILENT = 1e-3          # below this a sample counts as silence
SINK = "orvane_test"
SKIP = 77


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def end_process(process):
    """Asks a process to end, and makes it if it does not within 5 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def server_env(folder):
    """A session of its own: runtime folder and home (the cookie lands
    there) in the test's folder, nothing inherited that would point a
    client at another server or another driver."""
    env = dict(os.environ)
    for name in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_SINK",
                 "PIPEWIRE_REMOTE", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "SDL_AUDIODRIVER"):
        env.pop(name, None)
    env.update({"XDG_RUNTIME_DIR": folder, "HOME": folder})
    return env


def wait_ready(server, log_path, what):
    """Polls `pactl info` until the server accepts clients (at most 15 s);
    returns that time, or raises Skip with the server's log."""
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if server.process.poll() is not None:
            break
        probe = subprocess.run(["pactl", "info"], env=server.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return time.monotonic()
        time.sleep(0.05)
    server.stop()
    with open(log_path, "rb") as f:
        tail = f.read()[-2000:].decode(errors="replace")
    raise Skip("no %s server could be started:\n%s" % (what, tail))


class PulseServer:
    """PulseAudio as a desktop session starts it (its own defaults for
    priority and buffering), with one null sink."""

    def __init__(self, folder, sink_options):
        self.folder = folder
        self.sink_options = sink_options
        self.env = server_env(folder)
        self.process = None
        self.control = ["paplay", "--latency-msec=%d" % DEVICE_BUFFER_MSEC]
        self.resamples = False

    def start(self):
        """Starts the server; returns the time it first accepted a client."""
        log_path = os.path.join(self.folder, "server.log")
        with open(log_path, "ab") as log_file:
            # No pid file, so that servers of other tests do not clash.
            self.process = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=false",
                 "--exit-idle-time=-1", "--log-target=stderr",
                 "--load=module-native-protocol-unix",
                 "--load=module-null-sink sink_name=%s %s" % (SINK, self.sink_options)],
                env=self.env, stdin=subprocess.DEVNULL, stdout=log_file, stderr=log_file)
        return wait_ready(self, log_path, "PulseAudio")

    def stop(self):
        if self.process is not None:
            end_process(self.process)
            self.process = None


class PipeWireServer:
    """PipeWire, WirePlumber and PipeWire's PulseAudio service on a D-Bus
    session of their own, as a current desktop runs them; the null sink is
    made and chosen as a user would, with pactl."""

    def __init__(self, folder):
        self.folder = folder
        self.env = server_env(folder)
        self.process = None
        self.control = ["pw-play", "--target", SINK, "--latency", "%dms" % DEVICE_BUFFER_MSEC]
        # Its graph runs at 48 kHz whatever the sink is made with.
        self.resamples = True

    def start(self):
        log_path = os.path.join(self.folder, "server.log")
        with open(log_path, "ab") as log_file:
            # One process group: stopping it stops the three and their bus.
            self.process = subprocess.Popen(
                ["dbus-run-session", "--", "sh", "-c",
                 "pipewire & wireplumber & exec pipewire-pulse"],
                env=self.env, stdin=subprocess.DEVNULL, stdout=log_file, stderr=log_file,
                start_new_session=True)
        wait_ready(self, log_path, "PipeWire")
        made = subprocess.run(["pactl", "load-module", "module-null-sink",
                               "sink_name=%s" % SINK], env=self.env, stdout=subprocess.DEVNULL)
        # The sink appears a moment after it is made.
        deadline = time.monotonic() + 15
        while made.returncode == 0 and time.monotonic() < deadline:
            chosen = subprocess.run(["pactl", "set-default-sink", SINK], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if chosen.returncode == 0:
                return time.monotonic()
            time.sleep(0.1)
        self.stop()
        raise Skip("PipeWire started, but no null sink could be made its default")

    def stop(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None


SERVERS = {
    "pulse": lambda folder: PulseServer(folder, ""),
    "pulse-norewinds": lambda folder: PulseServer(folder, "norewinds=1"),
    "pulse-float": lambda folder: PulseServer(folder, "format=float32le"),
    "pipewire": PipeWireServer,
}
SERVER_TOOLS = {
    "pulse": ("pulseaudio", "pactl", "parec", "paplay"),
    "pipewire": ("pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session", "pactl", "parec",
                 "pw-play"),
}


class Recorder:
    """parec on the sink's monitor, raw float frames into a file."""

    def __init__(self, server, path):
        self.path = path
        self.out = open(path, "wb")
        self.process = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--raw", "--format=float32le",
             "--rate=%d" % RATE, "--channels=2", "--latency-msec=20"],
            env=server.env, stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def stop(self):
        end_process(self.process)
        self.out.close()
        return read_raw(self.path)


# Run in front of the player: no right to raise a thread's priority, as an
# ordinary user has it (root keeps every other right).
UNPRIVILEGED = ["setpriv", "--inh-caps=-sys_nice", "--bounding-set=-sys_nice", "--"]


def unprivileged_prefix():
    """The words that run a program without real-time rights here, or
    raises Failure when they cannot be taken away."""
    if os.geteuid() != 0:
        prefix = []
    elif shutil.which("setpriv"):
        prefix = UNPRIVILEGED
    else:
        raise Failure("setpriv is missing: the player cannot be run without CAP_SYS_NICE")
    raised = subprocess.run(prefix + [sys.executable, "-c",
                                      "import os; os.sched_setscheduler(0, os.SCHED_FIFO, "
                                      "os.sched_param(10))"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if raised.returncode == 0:
        raise Failure("a process run as an ordinary user here can still go real-time")
    return prefix


# One status line of `orvane play` into a pipe: its song time and state.
STATUS_LINE = re.compile(r"Order +\d+ +Row +\d+ +(\d+):(\d+\.\d+) / .*\] +(\S.*)$")


class Player:
    """`orvane play` (or the window) sending sound to the server. What it
    prints is kept line by line with the time each line came."""

    def __init__(self, command, server, name, prefix=()):
        env = dict(server.env)
        env["QT_QPA_PLATFORM"] = "offscreen"
        self.name = name
        self.lines = []  # (monotonic time, text)
        self.process = subprocess.Popen(list(prefix) + command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        cwd=server.folder)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.append((time.monotonic(), raw.decode(errors="replace").rstrip("\r\n")))

    def output(self):
        return "\n".join(text for _, text in list(self.lines))

    def send(self, keys):
        try:
            self.process.stdin.write(keys.encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            pass  # it has ended already; its status tells

    def finish(self, keys, how_long):
        """Sends the keys (or SIGTERM when None); returns the exit status or
        None when the program did not end in time (it is then killed)."""
        if keys is None:
            self.process.send_signal(signal.SIGTERM)
        else:
            self.send(keys)
        try:
            return self.process.wait(how_long)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self.reader.join(5)

    def statuses(self):
        """(arrival time, song seconds, state) of every status line."""
        found = []
        for when, text in list(self.lines):
            match = STATUS_LINE.search(text)
            if match:
                minutes, seconds, state = match.groups()
                found.append((when, int(minutes) * 60 + float(seconds), state.strip()))
        return found


def check_status(player, name):
    """`orvane play`'s log never says the output is lost, and its clock
    keeps within 0.2 s of the wall clock while sound plays."""
    statuses = player.statuses()
    lost = [s for s in statuses if "output lost" in s[2]]
    if lost:
        raise Failure("%s: the status said the output was lost %d times:\n%s"
                      % (name, len(lost), player.output()))
    # From half a second in: a server may take a while after its first
    # request before it plays on (a null sink that rewinds asks again only
    # about 1.7 s after its first pull), and while it does, nothing is heard
    # and the clock rightly stands.
    playing = [(when, seconds) for when, seconds, _ in statuses if seconds > 0.5]
    if len(playing) < 3:
        raise Failure("%s: the clock hardly moved:\n%s" % (name, player.output()))
    offsets = sorted(when - seconds for when, seconds in playing)
    middle = offsets[len(offsets) // 2]
    worst = max(abs(offset - middle) for offset in offsets)
    log("%s: the clock kept within %.2f s of the wall clock over %d lines"
        % (name, worst, len(playing)))
    if worst > 0.2:
        raise Failure("%s: the clock strayed %.2f s from the wall clock:\n%s"
                      % (name, worst, player.output()))


def read_raw(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 8 * 8])
    return samples


def read_float_wav(path):
    """The interleaved samples of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure("%s is not a WAV file" % path)
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            samples = array.array("f")
            samples.frombytes(data[at + 8:at + 8 + size // 4 * 4])
            return samples
        at += 8 + size + (size & 1)
    raise Failure("%s has no data" % path)


def render_reference(orvane, module, folder, seconds):
    """The offline render as `orvane play` should sound (at its volume)."""
    path = reference_path(folder)
    subprocess.run([orvane, "render", module, path, "--float", "--loops", "1000",
                    "--seconds", str(seconds)], check=True, stdout=subprocess.DEVNULL)
    reference = read_float_wav(path)
    return array.array("f", (min(max(x * VOLUME, -1.0), 1.0) for x in reference))


def reference_path(folder):
    return os.path.join(folder, "reference.wav")


def first_sound(samples, start=0):
    """The first frame at or after `start` with a sample above silence."""
    for i in range(start * 2, len(samples)):
        if abs(samples[i]) > SILENT:
            return i // 2
    return None


def last_sound(samples):
    for i in range(len(samples) - 1, -1, -1):
        if abs(samples[i]) > SILENT:
            return i // 2
    return None


def locate(recording, reference, frame, probe=64):
    """The reference frame that recording[frame:] starts at, or None."""
    want = recording[frame * 2: frame * 2 + probe * 2]
    first = want[0]
    frames = len(reference) // 2 - probe
    for k in range(frames):
        if abs(reference[k * 2] - first) > TOLERANCE:
            continue
        if all(abs(reference[k * 2 + i] - want[i]) <= TOLERANCE for i in range(len(want))):
            return k
    return None


def silent_runs(samples, start, end, shortest=32):
    """(count, frames) of runs of exact silence, at least `shortest` frames
    long, between two frames: what a device that ran dry plays."""
    count = frames = run = 0
    for frame in range(start, end):
        if samples[frame * 2] == 0.0 and samples[frame * 2 + 1] == 0.0:
            run += 1
            continue
        if run >= shortest:
            count += 1
            frames += run
        run = 0
    return count, frames


def next_silent_run(samples, start, shortest=32):
    """The first frame after `start` that begins a run of exact silence."""
    frames = len(samples) // 2
    run = 0
    for frame in range(start, frames):
        run = run + 1 if samples[frame * 2] == 0.0 and samples[frame * 2 + 1] == 0.0 else 0
        if run == shortest:
            return frame - shortest
    return frames - 1


def last_silent_run_end(samples, end, shortest=32):
    """The frame after the last run of exact silence before `end`."""
    run = 0
    for frame in range(end, -1, -1):
        run = run + 1 if samples[frame * 2] == 0.0 and samples[frame * 2 + 1] == 0.0 else 0
        if run == shortest:
            return frame + shortest
    return 0


def compare_exact(recording, reference, start, end, name):
    """Checks recording[start:end] against the reference at one lag; returns
    the reference frame of `start`."""
    if start is None:
        raise Failure("%s: no sound was recorded" % name)
    k = locate(recording, reference, start)
    if k is None:
        raise Failure("%s: the sound at %.3f s matches no place of the offline render"
                      % (name, start / RATE))
    lag = start - k
    end = min(end, len(reference) // 2 + lag)
    for frame in range(start, end + 1):
        for side in (0, 1):
            got = recording[frame * 2 + side]
            want = reference[(frame - lag) * 2 + side]
            if abs(got - want) > TOLERANCE:
                raise Failure("%s: differs from the offline render at %.4f s of the recording "
                              "(song time %.4f s): %.5f, expected %.5f (a gap or a repeat)"
                              % (name, frame / RATE, (frame - lag) / RATE, got, want))
    log("%s: %.2f s equal to the offline render from song time %.3f s, lag %d frames"
        % (name, (end - start + 1) / RATE, k / RATE, lag))
    return k


# A server that resamples (PipeWire's graph runs at 48 kHz, the player at
# 44.1 kHz) cannot give the render back sample for sample. There, each
# stretch of WINDOW frames must match the render closely (correlation) at
# one and the same lag, within a frame or two of the resampler's delay: a
# gap or a repeat moves or breaks the match.
WINDOW = 2048
MATCH = 0.9


def left(samples, start, count, step=1):
    return [samples[(start + i * step) * 2] for i in range(count)]


def correlation(a, b):
    ab = sum(x * y for x, y in zip(a, b))
    aa = sum(x * x for x in a)
    bb = sum(y * y for y in b)
    return ab / (aa * bb) ** 0.5 if aa > 0 and bb > 0 else 0.0


def best_lag(recording, reference, frame, lags, count, step=1):
    """The lag among `lags` at which the recording's frames from `frame`
    correlate best with the render, and that correlation."""
    got = left(recording, frame, count, step)
    best = (None, -1.0)
    for lag in lags:
        at = frame - lag
        if at < 0 or at + count * step >= len(reference) // 2:
            continue
        score = correlation(got, left(reference, at, count, step))
        if score > best[1]:
            best = (lag, score)
    return best


def locate_resampled(recording, reference, frame, expect):
    """The lag of the recording's frames from `frame` against the render,
    whose frame `expect` they should be within a second of: found coarsely
    on every 8th frame, then to the frame."""
    near = frame - expect
    coarse, score = best_lag(recording, reference, frame, range(near - RATE, near + RATE, 4),
                             512, 8)
    if coarse is None or score < MATCH:
        return None
    lag, score = best_lag(recording, reference, frame, range(coarse - 8, coarse + 9), WINDOW)
    return lag if score >= MATCH else None


def compare_resampled(recording, reference, start, end, name, expect):
    lag = locate_resampled(recording, reference, start, expect)
    if lag is None:
        raise Failure("%s: the sound at %.3f s matches no place of the offline render"
                      % (name, start / RATE))
    end = min(end, len(reference) // 2 + lag - WINDOW)
    for frame in range(start, end - WINDOW + 1, WINDOW):
        got, score = best_lag(recording, reference, frame, range(lag - 2, lag + 3), WINDOW)
        quiet = max(abs(x) for x in left(recording, frame, WINDOW)) < 10 * SILENT
        if not quiet and (got is None or score < MATCH):
            raise Failure("%s: differs from the offline render at %.4f s of the recording "
                          "(song time %.4f s): correlation %.2f at the lag (a gap or a repeat)"
                          % (name, frame / RATE, (frame - lag) / RATE, score))
    log("%s: %.2f s match the offline render (resampled) from song time %.3f s, lag %d frames"
        % (name, (end - start + 1) / RATE, (start - lag) / RATE, lag))
    return start - lag


def compare(recording, reference, start, end, name, expect=None):
    """Checks recording[start:end] against the reference at one lag; returns
    the reference frame of `start`. `expect`, the render's frame that
    `start` should be near, is given where the server resamples."""
    if expect is not None:
        return compare_resampled(recording, reference, start, end, name, expect)
    return compare_exact(recording, reference, start, end, name)


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def player_command(args):
    return ([args.player, args.module] if args.window
            else [args.orvane, "play", "--repeat", "-1", args.module])


def quit_player(player, window):
    """`q` for `orvane play`; the window has no keys to read here and is
    ended as a desktop session ends it. Either must go at once."""
    status = player.finish(None if window else "q", 10)
    if status is None:
        raise Failure("%s did not quit within 10 s" % player.name)
    if status != (-signal.SIGTERM if window else 0):
        raise Failure("%s quit with status %d:\n%s" % (player.name, status, player.output()))


def check_recording(recording, reference, name, seconds, resamples):
    """The recording holds `seconds` of sound equal to the render at one
    lag: no gap, no repeat, nothing missing."""
    start = first_sound(recording)
    if start is None:
        raise Failure("%s: no sound was recorded" % name)
    end = min(last_sound(recording), start + int(seconds * RATE))
    if end - start < (seconds - 1) * RATE:
        raise Failure("%s: only %.2f s of sound" % (name, (end - start) / RATE))
    try:
        compare(recording, reference, start, end, name,
                first_sound(reference) if resamples else None)
    finally:
        gaps, frames = silent_runs(recording, start, end)
        log("%s: %d silent gaps, %.0f ms in all" % (name, gaps, frames * 1000.0 / RATE))


def recorded_seconds(path):
    """Seconds recorded since the first sound."""
    if os.path.getsize(path) < 8 * RATE:
        return 0.0
    samples = read_raw(path)
    start = first_sound(samples)
    return 0.0 if start is None else (len(samples) // 2 - start) / RATE


def play_once(args, folder, command, reference, name, prefix=(), hogs=0, quits=True):
    """Plays `command` into a fresh server for 10 s (with `hogs` busy
    processes running) and checks what was recorded, and for `orvane play`
    what it printed."""
    server = SERVERS[args.server](folder)
    server.start()
    load = busy_processes(hogs)
    player = recorder = None
    try:
        recorder = Recorder(server, os.path.join(folder, "recording.raw"))
        player = Player(command, server, name, prefix)
        # Until 10 s of sound are recorded; the window takes a while to
        # start on a busy machine, so the deadline is generous.
        wait_for(lambda: recorded_seconds(recorder.path) > PLAY_SECONDS + 0.5, PLAY_SECONDS + 20)
        recording = recorder.stop()
        recorder = None
        if quits:
            quit_player(player, args.window)
        else:
            player.finish(None, 10)
        finished, player = player, None
        check_recording(recording, reference, name, PLAY_SECONDS, server.resamples)
        if quits and not args.window:
            check_status(finished, name)
    finally:
        for hog in load:
            hog.kill()
            hog.wait()
        if recorder is not None:
            end_process(recorder.process)
        if player is not None:
            player.finish(None, 5)
        server.stop()


def run_steady(args, folder):
    return decided_runs(args, folder, 0)


def run_reconnect(args, folder):
    reference = render_reference(args.orvane, args.module, folder, 40)
    server = SERVERS[args.server](folder)
    server.start()
    player = None
    prefix = unprivileged_prefix() if args.unprivileged else []
    try:
        first = Recorder(server, os.path.join(folder, "first.raw"))
        player = Player(player_command(args), server, "the player", prefix)
        wait_for(lambda: recorded_seconds(first.path) > 3.0, 30)
        server.stop()  # the sound server goes away while the song plays
        first_recording = first.stop()
        time.sleep(3.0)
        if not args.window and not wait_for(lambda: "output lost" in player.output(), 5.0):
            raise Failure("the status never said the output was lost:\n" + player.output())
        if player.process.poll() is not None:
            raise Failure("the player ended while the server was gone:\n" + player.output())
        ready = server.start()
        second = Recorder(server, os.path.join(folder, "second.raw"))
        # Sound must be back within 3 s; polled to a generous deadline.
        wait_for(lambda: first_sound(read_raw(second.path)) is not None, 6.0)
        time.sleep(1.0)
        second_recording = second.stop()
        finished, player = player, None
        quit_player(finished, args.window)

        # Only the ends matter here, so a server that stalls on a busy
        # machine elsewhere in the recordings does not decide the result:
        # the last tenth of a second heard before the loss...
        stopped = last_sound(first_recording)
        if stopped is None:
            raise Failure("no sound before the loss")
        window = stopped - max(stopped - RATE // 10, last_silent_run_end(first_recording, stopped))
        started = first_sound(first_recording) - first_sound(reference)
        heard_until = compare(first_recording, reference, stopped - window, stopped,
                              "before the loss",
                              stopped - window - started if server.resamples else None) + window
        back = first_sound(second_recording)
        if back is None:
            raise Failure("no sound after the new server started")
        back_after = second.started - ready + back / RATE
        log("sound back %.2f s after the new server accepted clients" % back_after)
        if back_after > 3.0:
            raise Failure("sound came back only after %.2f s" % back_after)
        # ...and the first half second heard after the reconnect (up to a
        # stall of the server, should one come that soon).
        until = min(back + RATE // 2, next_silent_run(second_recording, back))
        resumed = compare(second_recording, reference, back, until, "after the reconnect",
                          heard_until if server.resamples else None)
        jump = (resumed - heard_until) / RATE
        log("resumed at song time %.3f s; sound had stopped at %.3f s (%+.3f s)"
            % (resumed / RATE, heard_until / RATE, jump))
        # What the old server held unplayed when it went is lost (its
        # buffer and the pull SDL was handing it, 186 ms each); nothing may
        # repeat, and the song must not run on.
        if jump < -0.01 or jump > 0.4:
            raise Failure("the song did not resume where sound stopped (%+.3f s)" % jump)
        statuses = finished.statuses()
        if not args.window and (not statuses or statuses[-1][2] != "playing"):
            raise Failure("the status did not say playing again:\n" + finished.output())
    finally:
        if player is not None:
            player.finish(None, 5)
        server.stop()


def ordinary_priority():
    """In a child before exec: an ordinary process (SCHED_OTHER, nice 0),
    whatever the test itself was started with."""
    os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
    os.setpriority(os.PRIO_PROCESS, 0, 0)


def busy_processes(count):
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"], preexec_fn=ordinary_priority)
            for _ in range(count)]


def run_load(args, folder):
    return decided_runs(args, folder, 3)


def decided_runs(args, folder, hogs):
    """Plays the song for 10 s, --runs times, with `hogs` busy processes.
    Only when a run fails does the control, a plain client of the server
    with the same device buffer and the same rights, play the offline
    render the same way: if the control gaps too, the machine (not the
    player) missed the server's deadlines, and the run decides nothing and
    is tried again. Every run is played and counted; a run where only the
    player failed fails the test, and so does a test where too few runs
    decided."""
    reference = render_reference(args.orvane, args.module, folder, 2 * PLAY_SECONDS)
    full_scale = reference_path(folder)
    control_reference = read_float_wav(full_scale)
    prefix = unprivileged_prefix() if args.unprivileged else []
    control = SERVERS[args.server](folder).control + [full_scale]
    decided = passed = failed = undecided = 0
    attempt = 0
    while decided < args.runs and attempt < 2 * args.runs + 1:
        attempt += 1
        try:
            play_once(args, folder, player_command(args), reference, "run %d" % attempt, prefix,
                      hogs)
            passed += 1
            decided += 1
            continue
        except Failure as failure:
            log("the player failed: %s" % failure)
        try:
            play_once(args, folder, control, control_reference,
                      "control %d (%s)" % (attempt, control[0]), prefix, hogs, quits=False)
        except Failure as failure:
            log("the control failed too, the run decides nothing: %s" % failure)
            undecided += 1
            continue
        log("run %d: the player gapped where %s, playing the same way, did not"
            % (attempt, control[0]))
        failed += 1
        decided += 1
    log("%d of %d decided runs equal the offline render, %d failed where the control passed; "
        "%d more decided nothing (the control failed too)" % (passed, decided, failed, undecided))
    if failed:
        raise Failure("the player gapped where %s, playing the same way, did not, in %d of %d "
                      "runs" % (control[0], failed, decided))
    if decided < args.runs:
        raise Failure("the machine missed the server's deadlines in every run, for %s too: "
                      "nothing was shown to work" % control[0])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("test", choices=["steady", "reconnect", "load"])
    parser.add_argument("--server", choices=sorted(SERVERS), default="pulse")
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--player", help="the window program, to test it instead of `orvane play`")
    parser.add_argument("--module", required=True)
    parser.add_argument("--runs", type=int, default=1,
                        help="steady, load: runs of 10 s each (10 for a measurement)")
    parser.add_argument("--unprivileged", action="store_true",
                        help="run the player without the right to real-time priority")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    args.window = args.player is not None
    # The players run in the temporary folder.
    args.module = os.path.abspath(args.module)
    args.orvane = os.path.abspath(args.orvane)
    if args.player:
        args.player = os.path.abspath(args.player)
    for tool in SERVER_TOOLS[args.server.split("-")[0]]:
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed, so no %s server can be started "
                  "(scripts/install-deps.sh installs it)" % (tool, args.server))
            return SKIP
    folder = tempfile.mkdtemp(prefix="orvane-live-")
    try:
        if args.test == "steady":
            run_steady(args, folder)
        elif args.test == "reconnect":
            run_reconnect(args, folder)
        else:
            return run_load(args, folder)
        return 0
    except Skip as skip:
        print("SKIP: %s" % skip)
        return SKIP
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if args.keep:
            log("kept " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

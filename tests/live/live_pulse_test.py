#!/usr/bin/env python3
"""Live playback through a real PulseAudio server, recorded from its sink.

Each run starts a throw-away PulseAudio server of its own (runtime folder in
a temporary directory, one float null sink), plays a module through it with
`orvane play` (or the window program), records the sink's monitor with
`parec`, and compares the recording with `orvane render --float` of the same
module at the player's volume.

  reconnect  the server stops while playing and a new one starts 3 s later:
             sound must come back within 3 s of the new server accepting
             clients, continuing where it stopped; `q` then quits with 0.
  load       10 s of playing while three busy processes load every core:
             the recording must equal the render with one constant lag
             (unless paplay, played the same way as a control, could not
             either: the machine stalled, and the run decides nothing).
             --latency-msec asks both for a larger device buffer, as a
             user can with PULSE_LATENCY_MSEC.

Exits 77 (CTest's skip) only when no server can be started at all, and
the load test also when the control had gaps in every run.
"""

import argparse
import array
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

RATE = 44100
VOLUME = 0.3           # `orvane play` plays at the window's starting volume
TOLERANCE = 2e-4       # a float sink passes samples through nearly untouched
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


class Server:
    """A PulseAudio server in its own runtime folder, with one null sink."""

    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ)
        self.env.update({
            "XDG_RUNTIME_DIR": folder,
            "PULSE_RUNTIME_PATH": folder,
            "PULSE_STATE_PATH": folder,
            "PULSE_SERVER": "unix:" + os.path.join(folder, "native"),
            "HOME": folder,  # the cookie lands here, not in the user's home
        })
        self.env.pop("DISPLAY", None)
        self.process = None
        self.real_time = False

    def start(self):
        """Starts the server; returns the time it first accepted a client."""
        log_file = open(os.path.join(self.folder, "server.log"), "ab")
        # Running as root needs no --system with our own runtime folder; the
        # pid file is left out so that servers of other tests do not clash.
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=false",
             "--exit-idle-time=-1", "--disallow-exit", "--disallow-module-loading",
             "--log-target=stderr",
             # As a desktop's server runs (rtkit grants it there): its sink
             # thread real-time, its main thread at a raised nice level.
             "--realtime=yes", "--high-priority=yes",
             "-L", "module-native-protocol-unix",
             "-L", "module-null-sink sink_name=%s format=float32le rate=%d channels=2 norewinds=1" % (SINK, RATE)],
            env=self.env, stdin=subprocess.DEVNULL, stdout=log_file, stderr=log_file)
        log_file.close()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            probe = subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                self.real_time = any_real_time_thread(self.process.pid)
                return time.monotonic()
            time.sleep(0.02)
        self.stop()
        with open(os.path.join(self.folder, "server.log"), "rb") as f:
            tail = f.read()[-2000:].decode(errors="replace")
        raise Skip("no PulseAudio server could be started:\n" + tail)

    def stop(self):
        if self.process is None:
            return
        end_process(self.process)
        self.process = None


def any_real_time_thread(pid):
    """Whether a thread of the process runs at a real-time priority."""
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    for thread in threads:
        try:
            policy = os.sched_getscheduler(int(thread)) & ~os.SCHED_RESET_ON_FORK
            if policy in (os.SCHED_FIFO, os.SCHED_RR):
                return True
        except OSError:
            pass
    return False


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


class Player:
    """`orvane play` (or the window) sending sound to the server."""

    def __init__(self, command, server, folder, name, extra_env=None):
        env = dict(server.env)
        env.update(extra_env or {})
        env["SDL_AUDIODRIVER"] = "pulseaudio"
        env["QT_QPA_PLATFORM"] = "offscreen"
        self.out_path = os.path.join(folder, name + ".out")
        self.out = open(self.out_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=self.out,
                                        stderr=subprocess.STDOUT, cwd=folder)

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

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
            self.out.close()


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


def compare(recording, reference, start, end, name):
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


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def run_reconnect(args, folder):
    reference = render_reference(args.orvane, args.module, folder, 40)
    server = Server(folder)
    server.start()
    player = None
    try:
        first = Recorder(server, os.path.join(folder, "first.raw"))
        command = ([args.player, args.module] if args.window
                   else [args.orvane, "play", "--repeat", "-1", args.module])
        player = Player(command, server, folder, "player")
        time.sleep(4.0)
        server.stop()  # the sound server goes away while the song plays
        first_recording = first.stop()
        time.sleep(3.0)
        if not args.window and not wait_for(lambda: "output lost" in player.output(), 2.0):
            raise Failure("the status never said the output was lost:\n" + player.output())
        if player.process.poll() is not None:
            raise Failure("the player ended while the server was gone:\n" + player.output())
        ready = server.start()
        second = Recorder(server, os.path.join(folder, "second.raw"))
        time.sleep(6.0)
        second_recording = second.stop()
        # The window has no keys to read here: it is ended as a desktop
        # session ends it, and must go at once.
        status = player.finish(None if args.window else "q", 10)
        player = None
        if status is None:
            raise Failure("the player did not quit within 10 s")
        if status != (-signal.SIGTERM if args.window else 0):
            raise Failure("the player quit with status %d" % status)

        # Only the ends matter here, so a server that stalls on a busy
        # machine elsewhere in the recordings does not decide the result:
        # the last tenth of a second heard before the loss...
        stopped = last_sound(first_recording)
        if stopped is None:
            raise Failure("no sound before the loss")
        window = stopped - max(stopped - RATE // 10, last_silent_run_end(first_recording, stopped))
        heard_until = compare(first_recording, reference, stopped - window, stopped,
                              "before the loss") + window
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
        resumed = compare(second_recording, reference, back, until, "after the reconnect")
        jump = (resumed - heard_until) / RATE
        log("resumed at song time %.3f s; sound had stopped at %.3f s (%+.3f s)"
            % (resumed / RATE, heard_until / RATE, jump))
        # What the old server held unplayed when it went is lost (tens of
        # milliseconds); nothing may repeat, and the song must not run on.
        if jump < -0.01 or jump > 0.25:
            raise Failure("the song did not resume where sound stopped (%+.3f s)" % jump)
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


# Run at a real-time priority above the sound server's and the players'
# threads, this sees only the stalls of the whole machine: it sleeps 1 ms
# at a time for the given seconds and prints how often it woke more than
# 40 ms late, the longest delay in ms, and whether it ran real-time.
STALL_PROBE = """
import os, sys, time
try:
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(20))
    real_time = 1
except OSError:
    real_time = 0
count = longest = 0
end = time.monotonic() + float(sys.argv[1])
while time.monotonic() < end:
    before = time.monotonic()
    time.sleep(0.001)
    late = time.monotonic() - before - 0.001
    count += late > 0.04
    longest = max(longest, late)
print(count, round(longest * 1000), real_time)
"""


class StallProbe:
    def __init__(self, seconds):
        self.process = subprocess.Popen([sys.executable, "-c", STALL_PROBE, str(seconds)],
                                        stdout=subprocess.PIPE, text=True)

    def result(self):
        """(stalls over 40 ms, longest in ms, whether it ran real-time)."""
        out, _ = self.process.communicate()
        count, longest, real_time = out.split()
        return int(count), int(longest), real_time == "1"


def real_time_prefix():
    """chrt's words for a real-time priority, where the system grants one."""
    if shutil.which("chrt") and subprocess.run(["chrt", "-f", "10", "true"]).returncode == 0:
        return ["chrt", "-f", "10"]
    return []


class LoadRun:
    """What one run under load saw: the silent gaps in the recording, the
    machine's stalls, and whether the server had its real-time priority."""

    def __init__(self):
        self.gaps = 0
        self.stalls = 0
        self.longest_stall = 0
        self.probe_real_time = False
        self.server_real_time = False

    def describe(self):
        return ("%d silent gaps; the machine stalled %d times for more than 40 ms, up to %d ms"
                % (self.gaps, self.stalls, self.longest_stall))


def play_under_load(command, folder, reference, name, send_quit, seen, extra_env=None):
    """Plays `command` into a fresh server for 10 s while three busy
    processes run, and checks the recording against `reference`; notes
    what it saw in `seen` (a LoadRun)."""
    server = Server(folder)
    server.start()
    seen.server_real_time = server.real_time
    hogs = busy_processes(3)
    player = probe = recorder = None
    try:
        probe = StallProbe(11.0)
        recorder = Recorder(server, os.path.join(folder, name + ".raw"))
        player = Player(command, server, folder, name, extra_env)
        time.sleep(11.0)
        recording = recorder.stop()
        seen.stalls, seen.longest_stall, seen.probe_real_time = probe.result()
        probe = recorder = None
        status = player.finish("q" if send_quit else None, 10)
        player = None
        if send_quit and status != 0:
            raise Failure("%s: the player quit with status %s" % (name, status))
        start = first_sound(recording)
        if start is None:
            raise Failure("%s: no sound was recorded" % name)
        end = min(last_sound(recording), start + 10 * RATE)
        if end - start < 9 * RATE:
            raise Failure("%s: only %.2f s of sound" % (name, (end - start) / RATE))
        try:
            compare(recording, reference, start, end, name)
        finally:
            seen.gaps, frames = silent_runs(recording, start, end)
            log("%s: %s; %.0f ms of gaps in all" % (name, seen.describe(), frames * 1000.0 / RATE))
    finally:
        for hog in hogs:
            hog.kill()
            hog.wait()
        for process in (probe and probe.process, recorder and recorder.process):
            if process is not None:
                end_process(process)
        if player is not None:
            player.finish(None, 5)
        server.stop()


# What SDL asks of PulseAudio for `orvane play`: a buffer of one pull.
DEFAULT_LATENCY_MSEC = 93


def run_load(args, folder):
    """Each run plays the song with `orvane play`, and as a control the
    offline render with `paplay` at real-time priority and the same device
    buffer. Where the control itself has gaps, the machine (not the player)
    stalled for longer than the buffer: that run decides nothing."""
    reference = render_reference(args.orvane, args.module, folder, 20)
    full_scale = read_float_wav(reference_path(folder))
    latency = args.latency_msec or DEFAULT_LATENCY_MSEC
    control_command = real_time_prefix() + ["paplay", "--latency-msec=%d" % latency,
                                            reference_path(folder)]
    player_env = {"PULSE_LATENCY_MSEC": str(args.latency_msec)} if args.latency_msec else {}
    passed = failed = undecided = 0
    controls = []
    for run in range(1, args.runs + 1):
        control = LoadRun()
        control_ok = True
        try:
            play_under_load(control_command, folder, full_scale, "control %d (paplay)" % run, False,
                            control)
        except Failure as failure:
            log("control failed: %s" % failure)
            control_ok = False
        controls.append(control)
        try:
            play_under_load([args.orvane, "play", "--repeat", "-1", args.module], folder, reference,
                            "load run %d" % run, True, LoadRun(), player_env)
            passed += 1
        except Failure as failure:
            log("FAILED: %s" % failure)
            if control_ok:
                failed += 1
            else:
                undecided += 1
    log("load: %d of %d runs equal the offline render; %d failed where the control passed, "
        "%d failed where the control failed too" % (passed, args.runs, failed, undecided))
    if failed:
        return 1
    if passed == 0:
        if not all(control.server_real_time for control in controls):
            why = "the sound server could not raise its sink thread to a real-time priority"
        else:
            real_time = all(control.probe_real_time for control in controls)
            why = ("the whole machine stalled for longer than the %d ms device buffer: a %s probe "
                   "woke more than 40 ms late %d times, up to %d ms late"
                   % (latency, "real-time" if real_time else "(not real-time)",
                      sum(control.stalls for control in controls),
                      max(control.longest_stall for control in controls)))
            if real_time:
                why += (", which no priority inside the machine prevents (a virtual machine's "
                        "host took its processors away)")
        raise Skip("paplay, the control, had gaps in every run too: %s. The load test says "
                   "nothing on this machine now at this buffer size" % why)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("test", choices=["reconnect", "load"])
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--player", help="the window program, to test it instead of `orvane play`")
    parser.add_argument("--module", required=True)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--latency-msec", type=int,
                        help="load: the device buffer both players ask PulseAudio for")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    args.window = args.player is not None
    # The players run in the temporary folder.
    args.module = os.path.abspath(args.module)
    args.orvane = os.path.abspath(args.orvane)
    if args.player:
        args.player = os.path.abspath(args.player)
    for tool in ("pulseaudio", "pactl", "parec"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/install-deps.sh installs it)" % tool)
            return SKIP
    folder = tempfile.mkdtemp(prefix="orvane-live-")
    try:
        if args.test == "reconnect":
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

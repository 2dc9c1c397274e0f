"""Measures the game against its floor, side by side in one run.

The floor (bench/floor.c) plays the same game over the same pipes with the
least work a program can do: a hand-rolled parser over read(2) and one
write(2) per line.

The game is measured as each Linux package links it, and each against the
floor linked the same way, so that a ratio compares like with like:

  tarball  the release preset's game, one static executable (static-pie), as
           the tarball's and scripts/play's; against the floor linked
           -static-pie
  .deb     the game built as debhelper builds the .deb's: Debian's build
           flags with full hardening, shared C library and utf8proc; against
           the floor built with the same flags, the C library shared

Five figures for each, each a ratio game/floor with a target:

  per guess            wall time of 1,000,000 wrong guesses and the win, piped
                       from a file to /dev/null, in rounds of runs (each
                       program back to back, in an order that turns round
                       each time): the median of the rounds' ratios
  instructions/guess   instructions of a game of 20,000 wrong guesses less a
                       game of none (callgrind)
  start-up             instructions from exec to exit on the game "1 1 x"
                       (callgrind), through pipes
  start-up, terminal   the same on a pseudo-terminal (LANG=C.UTF-8), where the
                       game also picks its texts for the screen and takes the
                       terminal's editing modes
  memory               peak resident memory on a 256 MiB junk token (GNU time),
                       the median of the ratios of 9 runs side by side

And on a terminal that answers late, for each game: a paste of 4 KiB, the
longest line the game takes, of "…" (U+2026, 1,365 of them, which a CJK
terminal draws wide) into the range prompt, on a pseudo-terminal whose
emulator (tests/e2e/guess_terminal.py's answering pyte screen, 200 x 60)
answers the questions about the cursor (ESC [ 6 n) and the device attributes
(ESC [ c) 50 ms late: the time until the whole paste is on the screen (the
median of 3 runs) and how many questions the game asked. No floor edits lines,
so this figure is measured against a time: at most 0.5 s.

Beside them, the instructions per guess of peers that play the same game as
textbooks write it (bench/peers/): C stdio, C++ iostream, Python, and Rust
(as the Rust Book's game reads and writes) where Debian's rustc is installed.

Instructions are counted with the same environment everywhere, LANG=C.UTF-8
alone: the dynamic loader reads every variable of the environment against its
tunables, some 500 instructions each, which a start-up of 110,000 feels (40
variables in a developer's shell add 21,000 to both programs alike, and so
lower their ratio).

The games use the range 1: its answer is 1 whatever the second the game
starts in, so one input file serves every run and the floor and the peers are
given that answer. Also prints the size of each program's code (its text
segment).

Timing is noisy on a shared machine, so the per-guess figure comes with its
spread (and so does memory, which varies with the pages the kernel maps
around each fault): the range in which the median of the ratios lies with 95%
confidence (from the order of the ratios alone, whatever their distribution).
A target is met when the whole spread lies at or below it and missed when the
whole spread lies above it; a spread across it is "unclear", which more rounds
may settle. The other figures are counts, the same each run. bench/run exits 0
only when every target of both builds is met.

Run it as bench/run, which installs what it needs first.
"""

import argparse
import json
import math
import os
import pty
import shutil
import select
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from expected_texts import encoded_texts  # noqa: E402  (tests/expected_texts.py)
WORK = os.path.join(ROOT, "build", "bench")
PEERS = os.path.join(ROOT, "bench", "peers")
# Each game, by the package that links it so: the release preset's build, and
# the .deb's way (packaging/debian/rules) in a tree of its own.
DEB_TREE = os.path.join(ROOT, "build", "bench-deb")
GAMES = {
    "tarball": os.path.join(ROOT, "build", "release", "src", "guess"),
    ".deb": os.path.join(DEB_TREE, "src", "guess"),
}
# The floor each game is measured against: linked the same way.
FLOORS = {
    "tarball": os.path.join(WORK, "floor-static-pie"),
    ".deb": os.path.join(WORK, "floor-debian"),
}
LINKING = {
    "tarball": "one static executable (static-pie), as the tarball's and scripts/play's;"
               " the floor linked -static-pie",
    ".deb": "Debian's build flags, hardened, the C library and utf8proc shared, as the .deb's;"
            " the floor built with the same flags",
}

TARGETS = {"per guess": 1.05, "instructions/guess": 1.5, "start-up": 1.35,
           "start-up, terminal": 1.35, "memory": 1.10}
# The environment of every counted run (see above).
COUNTED_ENV = {"LANG": "C.UTF-8"}
# Instructions per guess: a game of this many guesses minus one of none.
COUNTED_GUESSES = 20_000
# Runs of each program for its peak memory.
MEMORY_RUNS = 9
# The paste on a terminal that answers late: what, how late, its target, runs.
PASTE_TEXT = "\u2026" * 1365  # 4,095 bytes of UTF-8
PASTE_ANSWERS_LATE = 0.05  # s
PASTE_TARGET = 0.5  # s, until the paste is on the screen
PASTE_RUNS = 3


def run(*command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def debian_flags():
    """The compiler and linker flags debhelper gives a package built with
    full hardening (dpkg-buildflags)."""
    env = {**os.environ, "DEB_BUILD_MAINT_OPTIONS": "hardening=+all"}
    def get(name):
        return subprocess.run(["dpkg-buildflags", "--get", name], check=True, env=env,
                              capture_output=True, text=True).stdout.strip()
    return {name: get(name) for name in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS")}


def build():
    """Builds both games, both floors and the peers; returns the peers' commands."""
    os.makedirs(WORK, exist_ok=True)
    quiet = {"stdout": subprocess.DEVNULL}
    run("cmake", "--preset", "release", cwd=ROOT, **quiet)
    run("cmake", "--build", "--preset", "release", cwd=ROOT, **quiet)
    flags = debian_flags()
    run("cmake", "-S", ROOT, "-B", DEB_TREE, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=None",
        f"-DCMAKE_CXX_FLAGS={flags['CPPFLAGS']} {flags['CXXFLAGS']}",
        f"-DCMAKE_EXE_LINKER_FLAGS={flags['LDFLAGS']}",
        "-DGUESS_STATIC_CXX_RUNTIME=OFF", "-DGUESS_BUILD_TESTS=OFF", cwd=ROOT, **quiet)
    run("cmake", "--build", DEB_TREE, cwd=ROOT, **quiet)
    # The floor and the C and C++ peers, with the texts those tests expect, as
    # GBK string literals.
    texts = [f'-D{name.upper()}="{c_escaped(text)}"' for name, text in encoded_texts("gbk").items()]
    floor = os.path.join(ROOT, "bench", "floor.c")
    run("cc", "-O2", "-static-pie", *texts, "-o", FLOORS["tarball"], floor)
    run("cc", *flags["CPPFLAGS"].split(), *flags["CFLAGS"].split(), *flags["LDFLAGS"].split(),
        *texts, "-o", FLOORS[".deb"], floor)
    peers = {}
    peers["C stdio"] = [os.path.join(WORK, "peer-stdio"), "1"]
    run("cc", "-O2", *texts, "-o", peers["C stdio"][0], os.path.join(PEERS, "stdio.c"))
    peers["iostream"] = [os.path.join(WORK, "peer-iostream"), "1"]
    run("c++", "-O2", *texts, "-o", peers["iostream"][0], os.path.join(PEERS, "iostream.cpp"))
    peers["Python"] = [sys.executable, os.path.join(PEERS, "python.py"), "1"]
    if shutil.which("rustc"):
        source = open(os.path.join(PEERS, "rust.rs")).read()
        for name, text in encoded_texts("gbk").items():
            source = source.replace(f"TEXT({name})", f'b"{c_escaped(text)}"')
        with open(os.path.join(WORK, "peer-rust.rs"), "w") as f:
            f.write(source)
        peers["Rust"] = [os.path.join(WORK, "peer-rust"), "1"]
        run("rustc", "-O", "-o", peers["Rust"][0], os.path.join(WORK, "peer-rust.rs"))
    return peers


def c_escaped(data):
    return "".join("\\x%02x" % byte for byte in data)


def write_input(name, writer):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        writer(f)
    return path


def guesses_input(count):
    """Range 1, `count` wrong guesses on both sides of the answer, then the win."""
    def writer(f):
        f.write(b"1\n" + b"0\n2\n" * (count // 2) + b"0\n" * (count % 2) + b"1\nx\n")
    return write_input(f"guesses-{count}.txt", writer)


def junk_input():
    def writer(f):
        chunk = b"q" * (1 << 20)
        for _ in range(256):
            f.write(chunk)
        f.write(b"\n1 1 x\n")
    return write_input("junk.txt", writer)


def hyperfine_medians(programs, input_path, runs, warmup):
    commands = [" ".join(args) + f" < {input_path}" for args in programs.values()]
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        run("hyperfine", "--ignore-failure", "--style", "none", "--warmup", str(warmup),
            "--runs", str(runs), "--export-json", report.name, *commands,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        results = json.load(open(report.name))["results"]
    return {name: r["median"] for name, r in zip(programs, results)}


def timed(program_args, input_path):
    """Wall time of one run, its input a file and its output /dev/null. (A won
    game exits with 1.)"""
    with open(input_path, "rb") as stdin:
        started = time.perf_counter()
        subprocess.run(program_args, stdin=stdin, stdout=subprocess.DEVNULL)
        return time.perf_counter() - started


def paired_runs(programs, input_path, pairs):
    """Every program run back to back, in an order that turns round each time,
    so that drift on a shared machine falls on all alike; each program's time
    in each round."""
    for args in programs.values():
        timed(args, input_path)  # warms the caches and the file
    names = list(programs)
    times = {name: [] for name in names}
    for i in range(pairs):
        order = names[i % len(names):] + names[:i % len(names)]
        for name in order:
            times[name].append(timed(programs[name], input_path))
    return times


def median_spread(values, confidence=0.95):
    """The median and the range of order statistics that holds the true median
    with at least `confidence`: ranks k and n + 1 - k, where fewer than k of n
    values fall below the median with probability at most (1 - confidence) / 2."""
    ordered = sorted(values)
    n = len(ordered)
    below, k = 0.0, 0
    while k < n // 2:
        below += math.comb(n, k) / 2**n  # P(exactly k values below the median)
        if below > (1 - confidence) / 2:
            break
        k += 1
    if k == 0:
        return statistics.median(ordered), ordered[0], ordered[-1]  # too few to say more
    return statistics.median(ordered), ordered[k - 1], ordered[n - k]


def callgrind(program_args, tmp):
    return ["valgrind", "--tool=callgrind", f"--callgrind-out-file={tmp}/callgrind.out",
            *program_args]


def collected(report, program_args):
    for line in report.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    raise RuntimeError(f"callgrind gave no count for {program_args}")


def instructions(program_args, input_path):
    with tempfile.TemporaryDirectory() as tmp, open(input_path, "rb") as stdin:
        result = subprocess.run(callgrind(program_args, tmp), stdin=stdin, env=COUNTED_ENV,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        return collected(result.stderr, program_args)


def instructions_on_terminal(program_args, keys):
    """Instructions of a run whose standard input and output are a terminal,
    on which `keys` are typed; callgrind's report goes to a pipe."""
    with tempfile.TemporaryDirectory() as tmp:
        leader, follower = pty.openpty()
        proc = subprocess.Popen(callgrind(program_args, tmp), stdin=follower, stdout=follower,
                                stderr=subprocess.PIPE, env=COUNTED_ENV, text=True,
                                start_new_session=True)
        os.close(follower)
        os.write(leader, keys)
        while True:  # the screen's side: read until the program has gone
            ready, _, _ = select.select([leader], [], [], 60)
            if not ready:
                proc.kill()
                raise RuntimeError(f"{program_args} did not end on a terminal")
            try:
                if not os.read(leader, 4096):
                    break
            except OSError:  # EIO: no process holds the terminal any more
                break
        report = proc.communicate(timeout=60)[1]
        os.close(leader)
        return collected(report, program_args)


def text_bytes(program):
    """The size of a program's code: the text column of size(1)."""
    result = subprocess.run(["size", program], check=True, capture_output=True, text=True)
    return int(result.stdout.splitlines()[1].split()[0])


def peak_kib(program_args, input_path):
    with tempfile.NamedTemporaryFile(mode="r") as report, open(input_path, "rb") as stdin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *program_args],
                       stdin=stdin, stdout=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def paste_on_a_late_terminal(game):
    """Seconds from the paste to the whole of it on the screen, and the questions
    about the cursor asked meanwhile, on the answering terminal of the terminal
    tests, its answers PASTE_ANSWERS_LATE late."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    import guess_terminal as terminal  # pyte and pexpect, which the tests install
    terminal.ANSWERS_AFTER["late by 50 ms"] = PASTE_ANSWERS_LATE
    setup = terminal.Setup("paste", command=[game], env=terminal.locale_env(LANG="C.UTF-8"),
                           charset="UTF-8", end_of_input=terminal.CTRL_D, end_echo="",
                           end_after_word=terminal.CTRL_D + terminal.CTRL_D,
                           emulator="late by 50 ms", size=(200, 60))
    with terminal.Terminal(setup, 120) as term:
        term.start()
        term.wait_for_range_prompt()
        started = time.monotonic()
        term.type(term.keys(PASTE_TEXT))
        term.wait_until("the paste shown whole", timeout=60,
                        condition=lambda: "".join(term.lines()).count(PASTE_TEXT[0]) == len(PASTE_TEXT))
        took = time.monotonic() - started
        asked = term.written.count(b"\x1b[6n")
        term.type(terminal.CTRL_U + b"1" + terminal.ENTER + b"1" + terminal.ENTER + b"x" + terminal.ENTER)
        term.ends(1)
    return took, asked


def verdict(low, high, target):
    if high <= target:
        return "met"
    if low > target:
        return "MISSED"
    return "unclear: the spread holds the target"


def main():
    parser = argparse.ArgumentParser(description="Benchmarks the game against its floor.")
    parser.add_argument("--pairs", type=int, default=30,
                        help="rounds of timed runs for the per-guess figure")
    parser.add_argument("--guesses", type=int, default=1_000_000)
    args = parser.parse_args()

    peers = build()
    programs = {}
    for name in GAMES:
        programs[f"{name} game"] = [GAMES[name]]
        programs[f"{name} floor"] = [FLOORS[name], "1"]
    big = guesses_input(args.guesses)
    small, none = guesses_input(COUNTED_GUESSES), guesses_input(0)
    startup = write_input("startup.txt", lambda f: f.write(b"1 1 x"))
    junk = junk_input()

    print("each game as a package links it, against the floor linked the same way:")
    for name in GAMES:
        print(f"  {name:8}{LINKING[name]}")
    print(f"per guess: {args.guesses:,} wrong guesses, {args.pairs} rounds of runs ...", flush=True)
    guess_times = paired_runs(programs, big, args.pairs)
    startup_times = hyperfine_medians(programs, startup, runs=30, warmup=5)
    startup_instr = {n: instructions(p, startup) for n, p in programs.items()}
    terminal_instr = {n: instructions_on_terminal(p, b"1 1 x\n") for n, p in programs.items()}

    def per_guess(program_args):
        return (instructions(program_args, small) - instructions(program_args, none)) / COUNTED_GUESSES
    per_guess_instr = {n: per_guess(p) for n, p in programs.items()}
    print("peers' instructions per guess ...", flush=True)
    peer_instr = {n: per_guess(p) for n, p in peers.items()}
    # Peak memory varies from run to run with the pages the kernel maps around
    # each fault, so each program is run several times, each game beside its floor.
    peaks = {n: [] for n in programs}
    for _ in range(MEMORY_RUNS):
        for n, p in programs.items():
            peaks[n].append(peak_kib(p, junk))
    memory = {n: statistics.median(values) for n, values in peaks.items()}
    text = {n: text_bytes(p[0]) for n, p in programs.items()}
    print("a paste on a terminal that answers 50 ms late ...", flush=True)
    pastes = {name: [paste_on_a_late_terminal(GAMES[name]) for _ in range(PASTE_RUNS)]
              for name in GAMES}

    columns = list(programs)
    print()
    print(f"{'':30}" + "".join(f"{name:>15}" for name in columns))

    def row(label, values, form):
        print(f"{label:30}" + "".join(f"{format(values[name], form):>15}" for name in columns))
    row(f"{args.guesses:,} guesses, median s",
        {n: statistics.median(t) for n, t in guess_times.items()}, ".3f")
    row("instructions per guess", per_guess_instr, ".0f")
    row("start-up instructions", startup_instr, ",")
    row("start-up, median ms", {n: t * 1000 for n, t in startup_times.items()}, ".2f")
    row("start-up instructions, tty", terminal_instr, ",")
    row(f"peak memory KiB, median of {MEMORY_RUNS}", memory, ",.0f")
    row("text bytes", text, ",")

    print()
    print("instructions per guess beside the peers':")
    beside = {**{f"the {n}": per_guess_instr[f"{n} game"] for n in GAMES},
              **{f"the {n} floor": per_guess_instr[f"{n} floor"] for n in GAMES}, **peer_instr}
    for name, value in beside.items():
        print(f"  {name:20}{value:>10.0f}")
    if "Rust" not in peers:
        print("  (no Rust: Debian's rustc is not installed)")

    # Each figure: its median and the low and high ends of its spread.
    counted = lambda ratio: (ratio, ratio, ratio)  # noqa: E731
    unmet = 0
    for name in GAMES:
        game, floor = f"{name} game", f"{name} floor"
        ratios = [g / f for g, f in zip(guess_times[game], guess_times[floor])]
        figures = {
            "per guess": median_spread(ratios),
            "instructions/guess": counted(per_guess_instr[game] / per_guess_instr[floor]),
            "start-up": counted(startup_instr[game] / startup_instr[floor]),
            "start-up, terminal": counted(terminal_instr[game] / terminal_instr[floor]),
            "memory": median_spread([g / f for g, f in zip(peaks[game], peaks[floor])]),
        }
        print()
        print(f"{game:20}{'game/floor':>11}{'spread (95%)':>16}{'target':>10}  verdict"
              f" (against the {name} floor)")
        for figure, (ratio, low, high) in figures.items():
            target = TARGETS[figure]
            said = verdict(low, high, target)
            unmet += said != "met"
            spread = f"{low:.3f}-{high:.3f}" if low != high else "exact"
            print(f"{figure:20}{ratio:>11.3f}{spread:>16}{f'<= {target:.2f}':>10}  {said}")
    print()
    print(f"a paste of {len(PASTE_TEXT):,} \u2026 at the range prompt, answers"
          f" {PASTE_ANSWERS_LATE * 1000:.0f} ms late (median of {PASTE_RUNS}; against a time,"
          " as no floor edits lines):")
    print(f"{'':20}{'s to echo':>11}{'questions':>11}{'target':>10}  verdict")
    for name, runs in pastes.items():
        took = statistics.median(seconds for seconds, _ in runs)
        asked = max(questions for _, questions in runs)
        said = "met" if took <= PASTE_TARGET else "MISSED"
        unmet += said != "met"
        print(f"{name + ' game':20}{took:>11.3f}{asked:>11}{f'<= {PASTE_TARGET:.2f} s':>10}  {said}")
    print()
    print("every target met" if not unmet else f"{unmet} targets not met")
    return 1 if unmet else 0


if __name__ == "__main__":
    sys.exit(main())

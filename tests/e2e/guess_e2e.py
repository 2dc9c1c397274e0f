#!/usr/bin/env python3
"""End-to-end cases for the built game.

Runs the real program with pipes for standard input and output, as a player or
a script drives it, and checks every byte it writes and its exit status. A
failed comparison prints both byte strings in hex. Also runs it where standard
output fails (a full disk, a closed descriptor, a pipe with no reader), where
standard input fails (a directory, a closed descriptor, one open for writing
only), and on non-blocking pipes.

  guess_e2e.py --exe build/default/src/guess [--launcher wine] [--target windows]
               [--charset GBK|UTF-8] [--fake-clock LIBRARY] [--timeout S]
               [--case NAME ...] [--list]

The case `memory` streams 256 MiB tokens and reads the child's peak resident
memory; it runs only when named with --case, as it means nothing under an
emulator or a sanitizer. The cases `clock_*` preload the library --fake-clock
names (tests/e2e/fake_clock.cpp) to set the game's clock, and run only with it.
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from draw_oracle import answer  # noqa: E402  (tests/draw_oracle.py)
from expected_texts import encoded_texts  # noqa: E402  (tests/expected_texts.py)

MIB = 1 << 20


class Failure(Exception):
    pass


def hex_of(data):
    return data.hex(" ") if data else "(nothing)"


def check_bytes(what, got, want):
    """Short outputs are shown whole; long ones from a little before the first
    byte where they differ."""
    if got == want:
        return
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    start = max(0, at - 16) if max(len(got), len(want)) > 64 else 0
    shown = lambda data: ("... " if start else "") + (hex_of(data[start:at + 48]) if at < len(data)
                                                      else hex_of(data[start:]) + " (end)")
    raise Failure(f"{what}: {len(got)} bytes, want {len(want)}, first difference at byte {at}\n"
                  f"    got:  {shown(got)}\n    want: {shown(want)}")


def check(what, condition):
    if not condition:
        raise Failure(what)


class Texts:
    """The bytes the game must write, in the build's charset and line breaks."""

    def __init__(self, charset, newline):
        self.codec = "gbk" if charset == "GBK" else "utf-8"
        for name, text in encoded_texts(self.codec).items():
            setattr(self, name, text)
        self.nl = newline

    def line(self, text):
        return text + self.nl

    def started(self, prompts=1):
        return self.range_prompt * prompts + self.line(self.start_notice)

    def result(self, count):
        return self.result_lead + str(count).encode() + self.line(self.result_tail)

    def won(self, count):
        return self.result(count) + self.line(self.close_prompt)


class Game:
    """One run of the program, driven through its pipes. Its standard input can
    be left non-blocking, as a parent process may hand it down."""

    def __init__(self, ctx, env=None, command=None, nonblocking_input=False):
        self.ctx = ctx
        # The game writes there only when its output fails; a launcher such as
        # Wine may, and that is what tells why a run went wrong.
        self.errors = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, not nonblocking_input)
        try:
            self.proc = subprocess.Popen(
                command or ctx.command, stdin=read_end, stdout=subprocess.PIPE,
                stderr=self.errors, env=env or ctx.env)
        finally:
            os.close(read_end)
        self.stdin = open(write_end, "wb")
        self.pending = b""
        self.output_ended = False

    def send(self, data):
        self.stdin.write(data)
        self.stdin.flush()

    def close_input(self):
        self.stdin.close()

    def _fill(self, deadline):
        """Reads what the program has written; False once the deadline passes."""
        remaining = deadline - time.monotonic()
        if remaining <= 0 or self.output_ended:
            return False
        ready, _, _ = select.select([self.proc.stdout], [], [], remaining)
        if not ready:
            return False
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if chunk:
            self.pending += chunk
        else:
            self.output_ended = True
        return True

    def read(self, size, timeout=None):
        deadline = time.monotonic() + (timeout or self.ctx.timeout)
        while len(self.pending) < size and self._fill(deadline):
            pass
        data, self.pending = self.pending[:size], self.pending[size:]
        return data

    def expect(self, what, want):
        check_bytes(what, self.read(len(want)), want)

    def read_line(self):
        deadline = time.monotonic() + self.ctx.timeout
        nl = self.ctx.texts.nl
        while nl not in self.pending and self._fill(deadline):
            pass
        end = self.pending.find(nl)
        check(f"no complete line; got {hex_of(self.pending)}", end >= 0)
        line, self.pending = self.pending[: end + len(nl)], self.pending[end + len(nl):]
        return line

    def waits(self, seconds=0.5):
        """True when the program writes nothing more and keeps running."""
        extra = self.read(1, timeout=seconds)
        check(f"unexpected output {hex_of(extra)}", extra == b"")
        return self.proc.poll() is None

    def finish(self, close_input=True):
        """Waits for the end; returns what else was written and the status."""
        if close_input and not self.stdin.closed:
            self.close_input()
        deadline = time.monotonic() + self.ctx.timeout
        while self._fill(deadline):
            pass
        check("the program did not end", self.output_ended)
        try:
            status = self.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired as exc:
            raise Failure("the program did not end") from exc
        rest, self.pending = self.pending, b""
        return rest, status

    def expect_end(self, want_output=b"", want_status=1):
        """The program ends by itself, having written `want_output` more."""
        rest, status = self.finish(close_input=False)
        check_bytes("output at the end", rest, want_output)
        check(f"exit status {status}, want {want_status}", status == want_status)

    def error_text(self):
        self.errors.seek(0)
        return self.errors.read()[-2000:].decode(errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, traceback):
        if isinstance(exc, Failure) and (errors := self.error_text()):
            exc.args = (f"{exc}\n    its standard error: {errors!r}",)
        self.kill()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.errors.close()
        for stream in (self.stdin, self.proc.stdout):
            if not stream.closed:
                try:
                    stream.close()
                except BrokenPipeError:
                    pass


class Run:
    """What a whole run wrote and how it ended."""

    def __init__(self, output, status, errors):
        self.output, self.status, self.errors = output, status, errors

    def check(self, what, want_output, want_status, want_errors=b""):
        what = f" {what}" if what else ""
        check_bytes(f"output{what}", self.output, want_output)
        check(f"exit status {self.status}{what}, want {want_status}", self.status == want_status)
        check_bytes(f"standard error{what}", self.errors, want_errors)


def run_whole(ctx, data, env=None, stdout=subprocess.PIPE, preexec_fn=None, stdin=None):
    """Runs the program on all of `data` (or on the descriptor `stdin`) and waits
    for its end. The standard library reads the output while it writes the
    input, so no size of either can stall the run."""
    try:
        result = subprocess.run(
            ctx.command, input=data if stdin is None else None, stdin=stdin, stdout=stdout,
            stderr=subprocess.PIPE, env=env or ctx.env, timeout=ctx.timeout,
            preexec_fn=preexec_fn, check=False)
    except subprocess.TimeoutExpired as expired:
        raise Failure(f"the program did not end within {ctx.timeout} s on input "
                      f"{data[:32]!r}...; standard error: {expired.stderr!r}") from expired
    return Run(result.stdout or b"", result.returncode, result.stderr)


# Each case takes the context and raises Failure on a fault.
CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


@case
def exact_bytes_of_a_whole_game(ctx):
    t = ctx.texts
    want = t.started() + t.won(1)
    # The texts are constants: no locale the program starts in may change them.
    for locale in (None, "C", "C.UTF-8", "zh_CN.GBK"):
        env = dict(ctx.env)
        if locale:
            env["LC_ALL"] = locale
            env["LANG"] = locale
        run_whole(ctx, b"1\n1\nx\n", env).check(f"with locale {locale}", want, 1)


def play_step_by_step(ctx, nonblocking_input):
    t = ctx.texts
    with Game(ctx, nonblocking_input=nonblocking_input) as game:
        game.expect("range prompt, with no line break", t.range_prompt)
        check("it should wait for the range", game.waits())
        game.send(b"1\n")
        game.expect("start notice", t.line(t.start_notice))
        check("it should wait for a guess", game.waits())
        game.send(b"1\n")
        game.expect("result and close prompt", t.won(1))
        check("it should wait for the close key", game.waits())
        game.send(b"x\n")
        game.expect_end()


@case
def range_prompt_is_shown_before_the_range_is_typed(ctx):
    play_step_by_step(ctx, nonblocking_input=False)


@case
def a_non_blocking_input_is_waited_for(ctx):
    """An empty non-blocking pipe is not the end of input."""
    play_step_by_step(ctx, nonblocking_input=True)


def play_by_binary_search(ctx, fanw):
    t = ctx.texts
    with Game(ctx) as game:
        game.expect("range prompt", t.range_prompt)
        game.send(b"%d\n" % fanw)
        game.expect("start notice", t.line(t.start_notice))
        low, high = 1, min(abs(fanw), 2**31 - 1)
        count = 0
        while True:
            check(f"no answer left between {low} and {high}", low <= high)
            guess = (low + high) // 2
            game.send(b"%d\n" % guess)
            count += 1
            line = game.read_line()
            if line == t.line(t.too_small):
                low = guess + 1
            elif line == t.line(t.too_big):
                high = guess - 1
            else:
                check_bytes(f"result after {count} guesses", line, t.result(count))
                break
        game.expect("close prompt", t.line(t.close_prompt))
        check("it should wait for the close key", game.waits(0.2))
        game.send(b"k\n")
        game.expect_end()


@case
def binary_search_wins_in_every_range(ctx):
    for fanw in (100, 100000, 2147483647, -2147483648):
        play_by_binary_search(ctx, fanw)


@case
def close_key_waits_past_blank_lines(ctx):
    t = ctx.texts
    with Game(ctx) as game:
        game.send(b"1\n1\n")
        game.expect("the won game", t.started() + t.won(1))
        game.send(b"\n\n  \t\r\n\n")
        check("blank lines must not close the game", game.waits())
        game.send(b"q\n")
        game.expect_end()


@case
def rest_of_the_winning_line_closes_at_once(ctx):
    t = ctx.texts
    with Game(ctx) as game:
        game.send(b"1\n1x\n")  # the input stays open: it must not wait for more
        game.expect_end(t.started() + t.won(1))


@case
def end_of_input_in_every_state(ctx):
    t = ctx.texts
    # The range prompt has no line break: the game ends its line before it ends.
    table = [
        (b"", t.line(t.range_prompt), 2),
        (b"abc\n", t.range_prompt + t.line(t.range_prompt), 2),
        (b"abc", t.range_prompt + t.line(t.range_prompt), 2),
        (b"0\n", t.range_prompt + t.line(t.range_prompt), 2),
        (b"10\n", t.started(), 2),
        (b"10\n0\n", t.started() + t.line(t.too_small), 2),  # every answer is above 0
        (b"10\n11 nope", t.started() + t.line(t.too_big), 2),
        (b"1\n1\n", t.started() + t.won(1), 1),  # at the close prompt
        (b"1\n1\n\n\n", t.started() + t.won(1), 1),
    ]
    for data, want, want_status in table:
        run_whole(ctx, data).check(f"for input {data!r}", want, want_status)


@case
def arbitrary_bytes_give_exactly_the_rules_output(ctx):
    """Control bytes, bytes above 0x7F, 0x1A, lone CRs, signs without digits,
    numbers beyond 32 bits and text in the other charset are words and
    whitespace like any other, with no special meaning on either platform."""
    t = ctx.texts
    prompts_then_end = lambda count: t.range_prompt * (count - 1) + t.line(t.range_prompt)
    every_byte = bytes(range(256))  # three words: 00-08, 0E-1F, 21-FF
    table = [
        (every_byte, prompts_then_end(4), 2),
        # Repeated, the last word runs on into the next first one: 3 * 64 - 63 words.
        (every_byte * 64, prompts_then_end(1 + 129), 2),
        (b"\x00" * 100000, prompts_then_end(2), 2),
        (b"\xff\xfe" * 50000, prompts_then_end(2), 2),
        (b"\r\r\r\v\f\t" * 10000, prompts_then_end(1), 2),
        (b"9" * 100000 + b" -" + b"9" * 100000, prompts_then_end(3), 2),
        # "+-1" is a word; "1-" is the range 1 and then the word "-".
        (b"- + -- ++ +-1 1-", t.started(6), 2),
        ("请输入范围：一百".encode("gbk"), prompts_then_end(2), 2),
        ("请输入范围：一百".encode("utf-8"), prompts_then_end(2), 2),
        # A GBK character whose second byte and the next character's first
        # byte read A1 A1, the ideographic space: still one word in both charsets.
        (b"\xb0\xa1\xa1\xb0", prompts_then_end(2), 2),
        (b"1\x1a 1\x1a\n\x1a\n", t.started() + t.won(1), 1),
        (b"\x1a1 1\r1\rx", t.started(2) + t.won(1), 1),
    ]
    for data, want, want_status in table:
        run_whole(ctx, data).check(f"for input {data[:16]!r}...", want, want_status)


@case
def control_z_and_a_lone_cr_are_read_as_on_linux(ctx):
    """Through a pipe 0x1A is a word like any other (see also the arbitrary
    bytes), and a lone CR ends a number at once: nothing waits for the byte
    after it."""
    t = ctx.texts
    with Game(ctx) as game:
        game.send(b"1\r")
        game.expect("start notice after 1 CR", t.started())
        game.send(b"1\r")
        game.expect("result after 1 CR", t.won(1))
        game.send(b"x\r")
        game.expect_end()


@case
def full_width_input_reads_as_ascii(ctx):
    """What a Chinese input method types in full-width mode, in the build's
    charset: digits and signs, also mixed with ASCII ones in one number, and
    the ideographic space between tokens."""
    t = ctx.texts
    table = [
        # Range 1, then the guesses 12, -3 and 1.
        ("\uff11\u3000\uff0b\uff11\uff12\u3000\uff0d\uff13\u3000\uff11x",
         t.started() + t.line(t.too_big) + t.line(t.too_small) + t.won(3), 1),
        ("１\u3000１\u3000ｘ", t.started() + t.won(1), 1),
        ("－１\u3000＋0１ x", t.started() + t.won(1), 1),
        ("１０\u3000０\u3000１１", t.started() + t.line(t.too_small) + t.line(t.too_big), 2),
    ]
    for text, want, want_status in table:
        data = text.encode(t.codec)
        run_whole(ctx, data).check(f"for input {data!r}", want, want_status)


@case
def huge_tokens_are_read_through(ctx):
    t = ctx.texts
    data = b"x" * (4 * MIB) + b" " + b"7" * (4 * MIB) + b" 1\r\n1\r\nk\r\n"
    run_whole(ctx, data).check("", t.started(3) + t.won(1), 1)


def long_game(wrong_guesses):
    """Range 1 (whose answer is 1 whatever the second), wrong guesses on both
    sides of it, and the win: the input and the whole output it must give."""
    pairs = wrong_guesses // 2
    return (b"1\n" + b"0\n2\n" * pairs + b"1\nx\n",
            lambda t: t.started() + (t.line(t.too_small) + t.line(t.too_big)) * pairs
            + t.won(2 * pairs + 1))


@case
def a_long_game_arrives_whole(ctx):
    """Far more output than a pipe holds, while the input is still being written."""
    data, want = long_game(100_000)
    run_whole(ctx, data).check("", want(ctx.texts), 1)


@case
def a_non_blocking_output_is_waited_for(ctx):
    """Output to a full non-blocking pipe arrives whole and once: the reader
    here takes it slowly, so the pipe fills again and again."""
    data, want = long_game(30_000)
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as errors:
        stdin.write(data)
        stdin.seek(0)
        try:
            proc = subprocess.Popen(ctx.command, stdin=stdin, stdout=write_end, stderr=errors,
                                    env=ctx.env)
        finally:
            os.close(write_end)
        output = bytearray()
        with open(read_end, "rb", buffering=0) as reader:
            deadline = time.monotonic() + ctx.timeout
            while select.select([reader], [], [], max(0, deadline - time.monotonic()))[0]:
                chunk = reader.read(4096)
                if not chunk:
                    break
                output += chunk
                time.sleep(0.001)
        try:
            status = proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired as exc:
            proc.kill()
            proc.wait()
            raise Failure(f"the program did not end; {len(output)} bytes arrived") from exc
        errors.seek(0)
        Run(bytes(output), status, errors.read()).check("", want(ctx.texts), 1)


def close_standard_output():
    os.close(1)


def write_failure(ctx, reason):
    return f"guess: cannot write to standard output: {reason}".encode() + ctx.texts.nl


@case
def a_failed_write_ends_the_game_with_status_3(ctx):
    """The first write that fails stops the game, which says why on standard
    error. A pipe with no reader is a failed write on Windows; on Linux its
    SIGPIPE ends the game, as it does any program."""
    data = b"1\n1\nx\n"  # would be a won game: status 1
    no_reader = os.pipe()
    os.close(no_reader[0])
    if ctx.windows:
        # Wine fails the write with ERROR_PIPE_NOT_CONNECTED, Windows with
        # ERROR_NO_DATA: a broken pipe either way.
        no_reader_end = (3, write_failure(ctx, "Broken pipe"))
    else:
        no_reader_end = (-signal.SIGPIPE, b"")
    with open("/dev/full", "wb") as full_disk:
        table = [
            ("to a full disk", {"stdout": full_disk},
             (3, write_failure(ctx, "No space left on device"))),
            # Under Wine the standard output handle is then invalid.
            ("to a closed descriptor", {"stdout": None, "preexec_fn": close_standard_output},
             (3, write_failure(ctx, "Bad file descriptor"))),
            ("to a pipe with no reader", {"stdout": no_reader[1]}, no_reader_end),
        ]
        try:
            for what, output, (want_status, want_errors) in table:
                run_whole(ctx, data, **output).check(what, b"", want_status, want_errors)
        finally:
            os.close(no_reader[1])


def close_standard_input():
    os.close(0)


@case
def a_failed_read_ends_the_game_with_status_3(ctx):
    """A read that fails is not the end of input: the game ends the prompt's
    line, says why on standard error, and ends with status 3."""
    t = ctx.texts
    failure = lambda reason: f"guess: cannot read standard input: {reason}".encode() + t.nl
    # Wine turns a Unix read of a directory into ERROR_INVALID_FUNCTION, which
    # has no Unix words; a closed descriptor is not even a handle there.
    directory = "Windows error 1" if ctx.windows else "Is a directory"
    closed = "Windows error 1" if ctx.windows else "Bad file descriptor"
    directory_fd = os.open("/", os.O_RDONLY)
    write_only_fd = os.open(os.devnull, os.O_WRONLY)
    try:
        table = [
            ("from a directory", {"stdin": directory_fd}, directory),
            ("from a closed descriptor", {"stdin": subprocess.DEVNULL,
                                          "preexec_fn": close_standard_input}, closed),
            ("from a descriptor open for writing only", {"stdin": write_only_fd},
             "Bad file descriptor"),
        ]
        for what, source, reason in table:
            run_whole(ctx, b"", **source).check(what, t.line(t.range_prompt), 3, failure(reason))
    finally:
        os.close(directory_fd)
        os.close(write_only_fd)


@case
def memory(ctx):
    """256 MiB of letters and 256 MiB of digits must not raise memory."""
    t = ctx.texts
    # GNU time reports the peak of the game alone; the kernel's figure for a
    # child of this script would include the Python process it was forked from.
    with tempfile.NamedTemporaryFile(mode="r") as report:
        timed = ["/usr/bin/time", "-f", "%M", "-o", report.name] + ctx.command
        with Game(ctx, command=timed) as game:
            letters, digits = b"q" * MIB, b"8" * MIB
            for chunk in [letters] * 256 + [b"\n"] + [digits] * 256 + [b"\n1\n1\nk\n"]:
                game.send(chunk)
            output, status = game.finish()
        peak_kib = int(report.read().split()[-1])
    check_bytes("output", output, t.started(3) + t.won(1))
    check(f"exit status {status}, want 1", status == 1)
    print(f"   peak resident memory: {peak_kib} KiB for 512 MiB of input")
    check(f"peak resident memory {peak_kib} KiB, want under 8192", peak_kib < 8192)


def with_fake_clock(ctx, second):
    check("the clock's cases need --fake-clock", ctx.fake_clock is not None)
    env = dict(ctx.env)
    env["LD_PRELOAD"] = ctx.fake_clock
    env["GUESS_FAKE_CLOCK"] = str(second)
    return env


@case
def clock_past_2038_gives_the_oracles_answer(ctx):
    """Each second draws its own answer, where a 32-bit time_t has run out too."""
    t = ctx.texts
    for second in (2**31 - 1, 2**31, 2**31 + 1, 2200000000, 2**32 + 42):
        guess = str(answer(second, 100)).encode()
        run_whole(ctx, b"100\n" + guess + b"\nx\n", with_fake_clock(ctx, second)).check(
            f"at second {second}", t.started() + t.won(1), 1)


@case
def clock_that_fails_is_reported(ctx):
    run_whole(ctx, b"100\n1\nx\n", with_fake_clock(ctx, "fail")).check(
        "", b"", 3, b"guess: cannot read the clock: Value too large for defined data type\n")


class Context:
    def __init__(self, args):
        self.command = list(args.launcher or []) + [args.exe]
        self.windows = args.target == "windows"
        self.texts = Texts(args.charset, b"\r\n" if self.windows else b"\n")
        self.timeout = args.timeout
        self.env = dict(os.environ)
        self.fake_clock = args.fake_clock


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", help="the game's program (required but with --list)")
    parser.add_argument("--launcher", nargs="*", help="program that runs the game, e.g. wine")
    parser.add_argument("--charset", choices=("GBK", "UTF-8"), default="GBK")
    parser.add_argument("--target", choices=("linux", "windows"), default="linux",
                        help="the platform the game was built for")
    parser.add_argument("--fake-clock", help="the library that sets the clock (fake_clock.cpp)")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds for each step")
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    parser.add_argument("--list", action="store_true", help="list the cases and stop")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not args.exe:
        parser.error("--exe is required")

    ctx = Context(args)
    names = args.case or [name for name in CASES if name != "memory"
                          and (args.fake_clock or not name.startswith("clock_"))]
    failed = 0
    for name in names:
        started = time.monotonic()
        try:
            CASES[name](ctx)
            print(f"ok   {name} ({time.monotonic() - started:.1f} s)")
        except Failure as failure:
            failed += 1
            print(f"FAIL {name}: {failure}")
    print(f"{len(names) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

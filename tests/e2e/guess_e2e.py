#!/usr/bin/env python3
"""End-to-end cases for the built game.

Runs the real program with pipes for standard input and output, as a player or
a script drives it, and checks every byte it writes and its exit status. A
failed comparison prints both byte strings in hex.

  guess_e2e.py --exe build/default/src/guess [--launcher wine] [--newline crlf]
               [--charset GBK|UTF-8] [--timeout S] [--case NAME ...] [--list]

The case `memory` streams 256 MiB tokens and reads the child's peak resident
memory; it runs only when named with --case, as it means nothing under an
emulator or a sanitizer.
"""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time

TEXTS = {
    "range_prompt": "请输入范围：",
    "start_notice": "开始猜吧。",
    "too_small": "小了",
    "too_big": "大了",
    "result_lead": "你猜对了，你猜了",
    "result_tail": "次！",
    "close_prompt": "按任意一个按键以关闭。",
}

# What the console table fixes for the GBK texts, checked against the codec.
GBK_HEX = {
    "range_prompt": "c7ebcae4c8ebb7b6cea7a3ba",
    "start_notice": "bfaacabcb2c2b0c9a1a3",
    "too_small": "d0a1c1cb",
    "too_big": "b4f3c1cb",
    "result_lead": "c4e3b2c2b6d4c1cba3acc4e3b2c2c1cb",
    "result_tail": "b4cea3a1",
    "close_prompt": "b0b4c8ced2e2d2bbb8f6b0b4bcfcd2d4b9d8b1d5a1a3",
}

MIB = 1 << 20


class Failure(Exception):
    pass


def hex_of(data):
    return data.hex(" ") if data else "(nothing)"


def check_bytes(what, got, want):
    if got != want:
        raise Failure(f"{what}\n    got:  {hex_of(got)}\n    want: {hex_of(want)}")


def check(what, condition):
    if not condition:
        raise Failure(what)


class Texts:
    """The bytes the game must write, in the build's charset and line breaks."""

    def __init__(self, charset, newline):
        codec = "gbk" if charset == "GBK" else "utf-8"
        for name, text in TEXTS.items():
            setattr(self, name, text.encode(codec))
        if charset == "GBK":
            for name, hexbytes in GBK_HEX.items():
                assert getattr(self, name) == bytes.fromhex(hexbytes), name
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
    """One run of the program, driven through its pipes."""

    def __init__(self, ctx, env=None, command=None):
        self.ctx = ctx
        # The game writes nothing there; a launcher such as Wine may, and that
        # is what tells why a run went wrong.
        self.errors = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            command or ctx.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=self.errors, env=env or ctx.env)
        self.pending = b""
        self.output_ended = False

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_input(self):
        self.proc.stdin.close()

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
        if close_input and not self.proc.stdin.closed:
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
        for stream in (self.proc.stdin, self.proc.stdout):
            if not stream.closed:
                try:
                    stream.close()
                except BrokenPipeError:
                    pass


def run_whole(ctx, data, env=None):
    """Feeds all of `data` at once and returns (output, status)."""
    with Game(ctx, env) as game:
        try:
            game.send(data)
        except BrokenPipeError:
            pass  # it may rightly end before reading everything
        output, status = game.finish()
        if status not in (1, 2):
            raise Failure(f"exit status {status} for input {data[:32]!r}")
        return output, status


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
        output, status = run_whole(ctx, b"1\n1\nx\n", env)
        check_bytes(f"output with locale {locale}", output, want)
        check(f"exit status {status}, want 1 (locale {locale})", status == 1)


@case
def range_prompt_is_shown_before_the_range_is_typed(ctx):
    t = ctx.texts
    with Game(ctx) as game:
        game.expect("range prompt, with no line break", t.range_prompt)
        check("it should wait for the range", game.waits())
        game.send(b"1\n")
        game.expect("start notice", t.line(t.start_notice))
        check("it should wait for a guess", game.waits())
        game.send(b"1\n")
        game.expect("result and close prompt", t.won(1))
        game.send(b"x\n")
        game.expect_end()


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
        output, status = run_whole(ctx, data)
        check_bytes(f"output for input {data!r}", output, want)
        check(f"exit status {status} for input {data!r}, want {want_status}", status == want_status)


@case
def control_z_and_a_lone_cr_are_read_as_on_linux(ctx):
    t = ctx.texts
    # Through a pipe 0x1A is a word like any other, not the end of input.
    output, status = run_whole(ctx, b"1 \x1a 1 x")
    check_bytes("output for 1, 0x1A, 1", output, t.started() + t.won(1))
    check(f"exit status {status}, want 1", status == 1)
    # A lone CR ends a number at once: nothing waits for the byte after it.
    with Game(ctx) as game:
        game.send(b"1\r")
        game.expect("start notice after 1 CR", t.started())
        game.send(b"1\r")
        game.expect("result after 1 CR", t.won(1))
        game.send(b"x\r")
        game.expect_end()


@case
def full_width_input_reads_as_ascii(ctx):
    t = ctx.texts
    # What a Chinese input method types in full-width mode: digits, signs, the ideographic space.
    # Range 1, then the guesses 12, -3 and 1.
    data = "\uff11\u3000\uff0b\uff11\uff12\u3000\uff0d\uff13\u3000\uff11x".encode(ctx.codec)
    output, status = run_whole(ctx, data)
    check_bytes("output", output, t.started() + t.line(t.too_big) + t.line(t.too_small) + t.won(3))
    check(f"exit status {status}, want 1", status == 1)


@case
def no_input_makes_it_hang_or_crash(ctx):
    t = ctx.texts
    table = [
        bytes(range(256)) * 64,
        b"\x00" * 100000,
        b"\xff\xfe" * 50000,
        b"- + -- ++ +-1 1-",
        b"9" * 100000 + b" -" + b"9" * 100000,
        b"\r\r\r\v\f\t" * 10000,
        "请输入范围：一百".encode("gbk"),
    ]
    for data in table:
        output, status = run_whole(ctx, data)
        check(f"status {status} for {data[:16]!r}...", status in (1, 2))
        check(f"output for {data[:16]!r}... does not start with the prompt",
              output.startswith(t.range_prompt))
        check(f"output for {data[:16]!r}... is out of proportion",
              len(output) <= 64 * (len(data) + 1))


@case
def huge_tokens_are_read_through(ctx):
    t = ctx.texts
    data = b"x" * (4 * MIB) + b" " + b"7" * (4 * MIB) + b" 1\r\n1\r\nk\r\n"
    output, status = run_whole(ctx, data)
    check_bytes("output", output, t.started(3) + t.won(1))
    check(f"exit status {status}, want 1", status == 1)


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


class Context:
    def __init__(self, args):
        self.command = list(args.launcher or []) + [args.exe]
        self.texts = Texts(args.charset, b"\r\n" if args.newline == "crlf" else b"\n")
        self.codec = "gbk" if args.charset == "GBK" else "utf-8"
        self.timeout = args.timeout
        self.env = dict(os.environ)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--launcher", nargs="*", help="program that runs the game, e.g. wine")
    parser.add_argument("--charset", choices=("GBK", "UTF-8"), default="GBK")
    parser.add_argument("--newline", choices=("lf", "crlf"), default="lf")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds for each step")
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    args = parser.parse_args()

    ctx = Context(args)
    names = args.case or [name for name in CASES if name != "memory"]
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

#pragma once

#include <cstddef>
#include <string_view>

#include "charset.hpp"
#include "streams.hpp"

// The terminal a player types on, when the game edits the lines itself
// (line_editor.hpp says why): only where standard input and standard output
// are one terminal, so that what is typed shows where the game writes. Each
// line is read with the terminal's echo and line editing off and its signal
// keys on; the terminal's own modes are put back on every way out: the end,
// Ctrl-C, Ctrl-\, and every other signal that ends the game (SIGTERM, SIGHUP,
// SIGALRM, SIGUSR1, a fault...), and while Ctrl-Z has the game stopped,
// whenever the game has the terminal (a shell's, which has it in the game's
// stead, are left alone). Standard input may name the terminal as /dev/tty.
namespace guess::terminal {

// Has the game edit the lines typed on `input`, read in `charset`, when it is
// the terminal that `output` writes to; whether it does. Nothing changes on the
// terminal before the first read.
bool edit_lines(int input, int output, Charset charset);

// Whether `output` writes to the terminal whose lines the game edits.
bool edits_output(int output);

// Whether the game edits the lines now: at the first call it puts the
// terminal in its editing modes, unless a program has put the terminal out of
// its usual cooked, echoing state, whose choice then stands.
bool editing();

// Once editing(): the next line typed (or what is left of it), at most `size`
// bytes; no bytes at the end of input: the end-of-file key on an empty line,
// or a terminal gone.
BlockRead read_line(char* data, std::size_t size);

// Around each of the game's writes to that terminal: a text after a line that
// the end-of-file key handed over without Enter starts on a fresh line, and
// the line the text leaves unfinished (the range prompt) is kept, to be shown
// again when the game comes back from Ctrl-Z.
void before_output();
void after_output(std::string_view written);

}  // namespace guess::terminal

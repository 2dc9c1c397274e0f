#pragma once

#include <optional>

#include "line_editor.hpp"

// The terminal's modes on every way out, and through Ctrl-Z: all that the
// signal handlers touch is kept here, for them and for the game's one thread.
// Every signal whose default ends the game and that a handler can take puts
// the modes found back, then ends the game as it would have; Ctrl-Z puts them
// back, stops, and takes the editing modes again after, as readline does;
// SIGCONT takes them in the foreground; SIGWINCH notes the new size. The
// modes change only while the game has the terminal: a shell that has it in
// the game's stead keeps its own.
namespace guess::terminal::signals {

// Whether the game has the terminal `input`: its process group is the
// terminal's foreground one, or the terminal is not its controlling one
// (`setsid guess`), which job control never takes away.
bool has_the_terminal(int input);

// Puts the terminal in the editing modes (no echo, no line editing, the signal
// keys on) and has the handlers keep them; the editing keys the modes name.
// None, and nothing changed, where the terminal has no modes or a program put
// it out of its usual cooked, echoing state, whose choice then stands.
std::optional<EditingKeys> start(int input, int output);

// What happened since the last look, for the line on the screen: the editing
// keys changed (a `stty` while stopped), the line to be shown again (back
// from Ctrl-Z), the window's size changed. Back in the foreground after a
// stop, the editing modes are taken again first.
struct Changes {
  std::optional<EditingKeys> keys;
  std::optional<LineEditor::Again> show_again;
  bool resized = false;
};
Changes take_changes();

// Whether the game gave the modes up for a stop and has not had the terminal
// back since: what is typed meanwhile is the shell's.
bool modes_given_up();

// The end is coming: no SIGCONT takes the editing modes again. Whether the
// terminal is still in the game's modes and its to ask.
bool leaving();
// The modes found, put back.
void put_back_modes();

}  // namespace guess::terminal::signals

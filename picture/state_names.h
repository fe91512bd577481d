// state_names.h - ViewerState variables by name, for the tools' --set.
#pragma once

struct ViewerState;

// Sets the variable `name` of `state` to `value` (text): `&viewer` while a
// picture is drawn, a copy of its own to check a value, so that checking
// never touches the state another thread may be drawing with. Returns 0
// and fills `error` for an unknown name or a value that is not a number of
// the right kind; `state` is then as it was.
int setStateByName(const char* name, const char* value, ViewerState* state, char* error, int errorSize);

// The names accepted, separated by blanks (for --help).
const char* stateNames();

// One line per name with its default and unit, the lines after the first
// indented to line up under it (for --help).
const char* stateHelp();

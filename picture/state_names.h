// state_names.h - ViewerState variables by name, for the tools' --set.
#pragma once

// Sets the variable `name` to `value` (text). Returns 0 and fills `error`
// for an unknown name or a value that is not a number of the right kind.
int setStateByName(const char* name, const char* value, char* error, int errorSize);

// The names accepted, separated by blanks (for --help).
const char* stateNames();

// One line per name with its default and unit, the lines after the first
// indented to line up under it (for --help).
const char* stateHelp();

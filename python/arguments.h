// arguments.h - the module's arguments as Python gives them (str, bytes,
// os.PathLike, int, NumPy scalars, tuples, lists and arrays, dicts), turned
// into what the picture-option table and the mode table take, with every
// refusal in Python's words: the keyword, what it must be, what it was.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

#include "picture/picture_options.h"

namespace py = pybind11;

// A path (str, bytes or os.PathLike) as the bytes the system takes; one
// holding a NUL, which the system would cut it at, raises ValueError.
std::string pathArgument(const py::handle& value, const char* keyword);

// A display mode's menu value from its number or its menu label in any
// case ("silhouettes"); ValueError or TypeError naming finlines.modes.
int modeArgument(const py::handle& value);

// rot=(x, y) and pan=(x, y, z) as the settings rotX=... (a tuple, a list
// or an array of numbers), in `options` after what is there.
void viewArgument(const char* keyword, const py::handle& value, PictureOptions* options);

// One keyword of the picture-option table into `options`.
void keywordArgument(const PictureOption& option, const py::handle& value, PictureOptions* options);

// A printf text of python_messages.h with its values.
template <class... Values>
std::string pythonText(const char* format, Values... values) {
    char text[2048];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

[[noreturn]] void raiseValueError(const std::string& what);
[[noreturn]] void raiseTypeError(const std::string& what);

// repr(value), cut to a line's length, for "not ..." in a refusal.
std::string shownValue(const py::handle& value);

// arguments.cpp - see arguments.h.
//
// Sections: refusals, paths and modes, numbers, the table's keywords.
#include "python/arguments.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "app/mode_table.h"
#include "python/python_messages.h"

// --- refusals -----------------------------------------------------------------

void raiseValueError(const std::string& what) { throw py::value_error(what); }
void raiseTypeError(const std::string& what) { throw py::type_error(what); }

std::string shownValue(const py::handle& value) {
    constexpr size_t MOST = 80;
    std::string text = py::repr(value);
    if (text.size() > MOST) text = text.substr(0, MOST - 3) + "...";
    return text;
}

namespace {

// "0 Object (second layer), 1 Object (first layer), ..." for the refusals.
std::string modeList() {
    std::string text;
    for (const DisplayMode& mode : displayModes)
        text += (text.empty() ? "" : ", ") + std::to_string(mode.value) + " " + mode.label;
    return text;
}

bool isNumpy(const py::handle& value, const char* type) {
    return py::isinstance(value, py::module_::import("numpy").attr(type));
}

// An integer of Python or NumPy, not a bool (True is no mode, no size).
bool isWhole(const py::handle& value) {
    return !py::isinstance<py::bool_>(value) && !isNumpy(value, "bool_") && py::hasattr(value, "__index__");
}

bool isBool(const py::handle& value) { return py::isinstance<py::bool_>(value) || isNumpy(value, "bool_"); }

}  // namespace

// --- paths and modes -------------------------------------------------------------

std::string pathArgument(const py::handle& value, const char* keyword) {
    // os.fsencode takes str, bytes and os.PathLike as open() does, and
    // gives the bytes a str stands for (undecodable names included).
    const py::bytes bytes = py::module_::import("os").attr("fsencode")(value);
    const std::string path = bytes;
    if (path.find('\0') != std::string::npos)
        raiseValueError(pythonText(PY_NUL_IN_PATH, keyword, std::string(py::repr(value)).c_str()));
    return path;
}

int modeArgument(const py::handle& value) {
    if (py::isinstance<py::str>(value)) {
        const std::string name = value.cast<std::string>();
        const DisplayMode* mode = findDisplayModeLabelled(name.c_str());
        if (!mode) raiseValueError(pythonText(PY_MODE_NAME, name.c_str(), modeList().c_str()));
        return mode->value;
    }
    if (!isWhole(value)) raiseTypeError(pythonText(PY_MODE_TYPE, shownValue(value).c_str()));
    const long long number = py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
    const DisplayMode* mode = number >= INT_MIN && number <= INT_MAX ? findDisplayMode((int)number) : nullptr;
    if (!mode) raiseValueError(pythonText(PY_MODE_NUMBER, number, modeList().c_str()));
    return mode->value;
}

// --- numbers ------------------------------------------------------------------------

namespace {

// `count` numbers from a tuple, a list or an array, as the texts the
// option table reads ("640", "30.5"); whole numbers only when `whole`.
// Anything else raises ValueError with `form`.
std::vector<std::string> numberTexts(const py::handle& value, size_t count, bool whole, const char* form) {
    auto refuse = [&] { raiseValueError(pythonText(form, shownValue(value).c_str())); };
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || !py::hasattr(value, "__len__")) refuse();
    py::array a;
    try {
        a = py::module_::import("numpy").attr("asarray")(value);
    } catch (const py::error_already_set&) {
        refuse();
    }
    const char kind = a.dtype().kind();
    if (a.ndim() != 1 || (size_t)a.shape(0) != count || !std::strchr(whole ? "iu" : "iuf", kind)) refuse();
    std::vector<std::string> texts;
    for (size_t k = 0; k < count; k++) {
        const py::object item = a[py::int_(k)];
        texts.push_back(kind == 'f' ? std::string(py::repr(py::float_(item))) : std::string(py::str(py::int_(item))));
    }
    return texts;
}

// The option table's reason in Python's words: "--supersample needs a
// whole number ..." becomes "supersample must be a whole number ...",
// "--set unknown variable ..." "settings: unknown variable ...".
std::string inPythonWords(const PictureOption& option, const std::string& reason) {
    const std::string name = option.name;
    const std::string needs = name + " needs ";
    if (reason.compare(0, needs.size(), needs) == 0)
        return pythonText(PY_KEYWORD_MUST_BE, option.keyword, reason.substr(needs.size()).c_str());
    const std::string rest = reason.compare(0, name.size() + 1, name + " ") == 0 ? reason.substr(name.size() + 1) : reason;
    return pythonText(PY_KEYWORD_REASON, option.keyword, rest.c_str());
}

void parseText(const PictureOption& option, const char* text, PictureOptions* options) {
    std::string reason;
    if (!option.parse(text, options, &reason)) raiseValueError(inPythonWords(option, reason));
}

// A single value as the command line writes it.
std::string valueText(const PictureOption& option, const py::handle& value) {
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || py::hasattr(value, "__fspath__"))
        return pathArgument(value, option.keyword);
    if (isBool(value)) return py::bool_(py::reinterpret_borrow<py::object>(value)) ? "1" : "0";
    if (isWhole(value)) return py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
    if (!isBool(value) && py::hasattr(value, "__float__"))
        return py::repr(py::float_(py::reinterpret_borrow<py::object>(value)));
    raiseTypeError(pythonText(PY_VALUE_FORM, option.keyword, shownValue(value).c_str()));
}

}  // namespace

void viewArgument(const char* keyword, const py::handle& value, PictureOptions* options) {
    const bool rot = std::strcmp(keyword, "rot") == 0;
    static const char* const ROT[] = {"rotX", "rotY"};
    static const char* const PAN[] = {"panX", "panY", "panZ"};
    const std::vector<std::string> texts = numberTexts(value, rot ? 2 : 3, false, rot ? PY_ROT_FORM : PY_PAN_FORM);
    const PictureOption& set = *findPictureOption("--set");
    for (size_t k = 0; k < texts.size(); k++) {
        const std::string text = std::string(rot ? ROT[k] : PAN[k]) + "=" + texts[k];
        std::string reason;
        if (!set.parse(text.c_str(), options, &reason)) {
            const std::string prefix = std::string(set.name) + " ";  // the setting's own name follows
            if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
            raiseValueError(pythonText(PY_KEYWORD_REASON, keyword, reason.c_str()));
        }
    }
}

// --- the table's keywords -------------------------------------------------------------

void keywordArgument(const PictureOption& option, const py::handle& value, PictureOptions* options) {
    switch (option.form) {
        case OPTION_FLAG: {
            // True, False, or 1 and 0 as a CSV cell has them.
            const std::string text = isBool(value) || isWhole(value) ? valueText(option, value) : "";
            if (text != "1" && text != "0")
                raiseTypeError(pythonText(PY_FLAG_FORM, option.keyword, shownValue(value).c_str()));
            if (text == "1") parseText(option, nullptr, options);
            return;
        }
        case OPTION_VALUE: {
            if (std::strcmp(option.value, "WxH") == 0) {
                // (width, height): each at least 1 and within an int.
                const std::vector<std::string> texts = numberTexts(value, 2, true, PY_SIZE_FORM);
                for (const std::string& t : texts)
                    if (t[0] == '-' || t == "0" || t.size() > 10 || std::stoll(t) > INT_MAX)
                        raiseValueError(pythonText(PY_SIZE_FORM, shownValue(value).c_str()));
                parseText(option, (texts[0] + "x" + texts[1]).c_str(), options);
                return;
            }
            parseText(option, valueText(option, value).c_str(), options);
            return;
        }
        case OPTION_LIST: {
            if (!py::hasattr(value, "items") || py::isinstance<py::str>(value))
                raiseTypeError(pythonText(PY_LIST_FORM, option.keyword, option.value, shownValue(value).c_str()));
            for (const py::handle item : value.attr("items")()) {
                const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
                const std::string text = valueText(option, pair[0]) + "=" + valueText(option, pair[1]);
                parseText(option, text.c_str(), options);
            }
            return;
        }
    }
}

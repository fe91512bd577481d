// module.cpp - the Python module `finlines`: meshes and pictures as NumPy
// arrays, drawn by the viewer's own frame as finlines-shot draws them.
//
// Sections: arrays to meshes, keywords to picture options, the pictures,
// the module. The keywords of the pictures are the picture-option table's
// (picture/picture_options.h) plus mode, rot and pan.
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "app/mode_table.h"
#include "app/model_folders.h"
#include "core/messages.h"
#include "core/version.h"
#include "mesh/model_store.h"
#include "python/arguments.h"
#include "python/drawing.h"
#include "python/importer_server.h"
#include "python/mesh_messages.h"
#include "python/python_messages.h"
#include "picture/figure_image.h"
#include "picture/safe_output.h"
#include "picture/startup_picture.h"
#include "picture/svg_trace.h"

namespace py = pybind11;

namespace {

// Null until the module's start-up below assigns it, so that assignment has to come before the
// first load(). Raising it from loadMesh's `fail` needs the GIL, as any use of a Python object
// does.
py::object meshFileError;  // finlines.MeshFileError

// A picture the driver could not draw (finlines.DrawingError).
struct DrawingFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Declared noreturn so that a check can end in this call without a return after it. pybind11 turns
// the C++ exception into Python's ValueError at the edge of the module, after the locals on the
// way have been destroyed.
[[noreturn]] void valueError(const std::string& what) { throw py::value_error(what); }
[[noreturn]] void typeError(const std::string& what) { throw py::type_error(what); }

// A text of mesh_messages.h with its values.
template <class... Values>
std::string formatted(const char* format, Values... values) {
    // The values go through C varargs: a std::string has to be passed as its c_str(), and each
    // type has to match its format letter. A text longer than 1023 bytes is cut there, not
    // overrun.
    char text[1024];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// --- arrays to meshes ----------------------------------------------------------

struct Mesh {
    // Copies of a Mesh share one SlotMesh. It is filled before the Mesh is built and only read
    // afterwards, which the pictures count on when they draw from it without the GIL.
    std::shared_ptr<SlotMesh> slot;
    // The files it was read from, absolute (none for arrays): a picture
    // saved over one would lose the mesh.
    std::vector<std::string> files;
};

// Spells a shape as Python prints a tuple: (2, 4) for two dimensions, (5,) with its comma for one,
// and () for a single number.
std::string shapeText(const py::array& a) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < a.ndim(); d++) text += (d ? ", " : "") + std::to_string(a.shape(d));
    return text + (a.ndim() == 1 ? ",)" : ")");
}

// An N x 3 array of numbers of the kinds `kinds` (NumPy's dtype.kind).
py::array rows3(const py::handle& value, const char* what, const char* kinds) {
    // asarray takes lists as well as arrays. An empty list becomes a float64 array of shape (0,),
    // so as triangles it is refused for its kind and as vertices for its shape.
    py::array a = py::module_::import("numpy").attr("asarray")(value);
    const char kind = a.dtype().kind();
    // `kinds` is "iuf" for vertices or "iu" for triangles, and its third letter alone decides
    // whether the message asks for numbers or integers. Booleans, complex numbers and objects have
    // other kind letters and are refused here, before any conversion could quietly accept them.
    if (!std::strchr(kinds, kind))
        valueError(formatted(PY_MESH_WRONG_KIND, what, kinds[1] == 'u' && !kinds[2] ? PY_MESH_INTEGERS : PY_MESH_NUMBERS,
                             std::string(py::str(a.dtype())).c_str()));
    // The number of dimensions is tested first because shape(1) does not exist for a
    // one-dimensional array. A (0, 3) array passes: having no rows is not a fault of shape.
    if (a.ndim() != 2 || a.shape(1) != 3) valueError(formatted(PY_MESH_WRONG_SHAPE, what, shapeText(a).c_str()));
    return a;
}

// None and a wrong name are kept apart: None gives Axis::NONE, which leaves the axis open, while a
// text parseAxis does not know raises ValueError. Any other object is judged by its str().
Axis axisArgument(const py::object& value, const char* what) {
    if (value.is_none()) return Axis::NONE;
    const std::string name = py::str(value);
    const Axis axis = parseAxis(name.c_str());
    if (!axis.given()) valueError(formatted(PY_MESH_BAD_AXIS, what, MSG_MESH_BAD_AXIS, name.c_str()));
    return axis;
}

// The keywords as the programs' options: up, front, keep_winding.
MeshFileOptions openArguments(const py::object& up, const py::object& front, bool keepWinding, bool decimate) {
    MeshFileOptions o;
    o.axes = {axisArgument(up, "up"), axisArgument(front, "front"), keepWinding};
    // Checks the two axes against each other, after each has been parsed alone. An empty text
    // means no fault.
    const std::string fault = rightAnglesFault(o.axes, "up", "front");
    if (!fault.empty()) valueError(fault);
    o.decimate = decimate;
    return o;
}

// Asked while a mesh is read or simplified, without the GIL: a Ctrl-C
// (or another signal whose handler raised) ends the work, and the
// exception the handler raised is the caller's.
bool interruptedByPython() {
    // The callers have released the GIL, so it is taken back for the length of the check.
    // PyErr_CheckSignals runs handlers only in the main thread and returns 0 in others. When this
    // returns true the Python exception is left set, and the caller has to end its work and throw
    // error_already_set to deliver it.
    py::gil_scoped_acquire hold;
    return PyErr_CheckSignals() != 0;
}

// Thrown from the simplification's progress report to end it: its state
// is all in containers that unwind (import/decimate.cpp).
struct Interrupted {};

// Makes the mesh ready with the GIL released and reports afterwards, once it is held again. `fail`
// gets the reason and is expected to throw; if it returned, the caller would go on with a mesh
// that was not made ready.
void prepare(SlotMesh* mesh, const std::string& path, const MeshFileOptions& options,
             const std::function<void(const std::string&)>& fail) {
    MeshFileOptions watched = options;
    // The report's number and context are ignored: the callback serves only as a regular moment to
    // look for signals. It throws a C++ type of its own, since building a Python exception here
    // would need the GIL.
    watched.progress = [](int, void*) {
        if (interruptedByPython()) throw Interrupted();
    };
    std::string why;
    bool ok, stopped = false;
    {
        py::gil_scoped_release free;
        // The catch sits inside the release, so nothing but a flag crosses back to the part that
        // holds the GIL.
        try {
            ok = prepareSlotMesh(mesh, path, watched, &why);
        } catch (const Interrupted&) {
            stopped = true;
        }
    }
    // `stopped` has to be tested before `ok`, which was given no value when Interrupted was
    // thrown. error_already_set picks up the exception the signal handler left, so it must be
    // built with the GIL held.
    if (stopped) throw py::error_already_set();
    if (!ok) fail(why);
}

// The corners as indices below `n`, in the array's own integer type (a
// uint64 of 2^63 is no negative number).
template <class Index>
void takeCorners(const py::array& t, py::ssize_t n, TriMesh* mesh) {
    // Converts to one integer type in C order, so that c[3 * row + column] holds for strided or
    // column-major arrays too. ensure() returns a null array instead of throwing, hence the test
    // after it.
    auto corners = py::array_t<Index, py::array::c_style | py::array::forcecast>::ensure(t);
    if (!corners) valueError(PY_MESH_NOT_NUMBERS);
    const Index* c = corners.data();
    const py::ssize_t m = corners.shape(0);
    mesh->corners.resize(3 * (size_t)m);
    for (py::ssize_t k = 0; k < 3 * m; k++) {
        // With n = 4, index 3 passes and 4 is outside. A signed -1 becomes 2^64 - 1 in the cast
        // and is outside as well; the second test states that case openly. With n = 0 no index
        // passes. The triangle named in the message is k / 3, so k = 7 is in triangle 2.
        bool outside = (unsigned long long)c[k] >= (unsigned long long)n;
        if constexpr (std::is_signed<Index>::value) outside = outside || c[k] < 0;
        if (outside)
            valueError(formatted(std::is_signed<Index>::value ? PY_MESH_INDEX_OUTSIDE : PY_MESH_INDEX_OUTSIDE_UNSIGNED,
                                 (long long)(k / 3), c[k], (long long)n));
        // The index is below n here, and meshFromArrays has held n to MAX_IMPORT_VERTICES. That
        // limit has to stay within an int for this cast to keep the value.
        mesh->corners[(size_t)k] = (int)c[k];
    }
}

Mesh meshFromArrays(py::object vertices, py::object triangles, bool decimate, const py::object& up,
                    const py::object& front, bool keepWinding) {
    // A mesh object of another library: its .vertices and its .faces
    // (trimesh) or .triangles (Open3D), each taken as an array.
    if (triangles.is_none()) {
        // "faces" wins when an object has both. When it has neither, the name falls to "triangles"
        // and the test below raises the TypeError.
        const char* faces = py::hasattr(vertices, "faces") ? "faces" : "triangles";
        if (!py::hasattr(vertices, "vertices") || !py::hasattr(vertices, faces))
            typeError(formatted(PY_MESH_NEEDS_ARRAYS, shownValue(vertices).c_str()));
        // The triangles are fetched first because the next line replaces `vertices`, the object
        // both come from.
        triangles = vertices.attr(faces);
        vertices = vertices.attr("vertices");
    }
    const MeshFileOptions options = openArguments(up, front, keepWinding, decimate);
    const py::array v = rows3(vertices, "vertices", "iuf");
    const py::array t = rows3(triangles, "triangles", "iu");
    const py::ssize_t n = v.shape(0), m = t.shape(0);
    // Tested before the float64 copy and the resize, so that arrays far too large are refused
    // without allocating their converted form.
    if (n > MAX_IMPORT_VERTICES || m > MAX_IMPORT_TRIANGLES)
        valueError(formatted(PY_MESH_TOO_LARGE, (long long)n, (long long)m, MAX_IMPORT_VERTICES, MAX_IMPORT_TRIANGLES));
    auto points = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(v);
    if (!points) valueError(PY_MESH_NOT_NUMBERS);
    auto mesh = std::make_shared<SlotMesh>();
    mesh->file.points.resize((size_t)n);
    // Each coordinate as a mesh file's 32-bit number, so that the arrays
    // meet the limits a file meets, in the same check (prepareMesh): one
    // beyond them is kept as it is for that check to name it.
    auto asFile = [](double c) {
        // For example 0.1 becomes 0.10000000149011612, the nearest 32-bit number. 1e39 would
        // become infinity as a float, so it stays 1e39, and a NaN stays a NaN.
        const float f = (float)c;
        return std::isfinite(f) ? (double)f : c;
    };
    const double* p = points.data();
    for (py::ssize_t k = 0; k < n; k++, p += 3) mesh->file.points[(size_t)k] = {asFile(p[0]), asFile(p[1]), asFile(p[2])};
    if (t.dtype().kind() == 'u')
        takeCorners<unsigned long long>(t, n, &mesh->file);
    else
        takeCorners<long long>(t, n, &mesh->file);
    // The empty path tells prepareSlotMesh that the mesh came from arrays. The Mesh gets an empty
    // file list for the same reason, so save() has no source file to protect.
    prepare(mesh.get(), "", options, [](const std::string& why) { valueError(why); });
    return Mesh{mesh, {}};
}

// A path's bytes as Python shows a file name (undecodable bytes escaped).
py::str fileText(const std::string& bytes) {
    // The decoder returns a new reference, which steal takes over without adding another. A plain
    // py::str of the bytes would fail on a file name that is not valid UTF-8.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeFSDefaultAndSize(bytes.data(), (Py_ssize_t)bytes.size()));
}

// Two stages: the importer process fills `file`, then prepare() makes `ready` from it in this
// process. Both end in the same `fail`, so a file that was read but cannot be made ready raises
// the same kind of error as one that could not be read.
Mesh loadMesh(const py::object& pathObject, const py::object& up, const py::object& front, bool keepWinding) {
    const std::string path = pathArgument(pathObject, "path");
    const MeshFileOptions options = openArguments(up, front, keepWinding, true);  // reduced as finlines MESH reduces it
    auto mesh = std::make_shared<SlotMesh>();
    ReadNotes notes;
    std::string why;
    bool ok, stopped;
    {
        // The wait for the importer can be long, and other Python threads run meanwhile.
        // interruptedByPython takes the GIL itself each time it is asked.
        py::gil_scoped_release free;
        ok = importThroughServer(absolutePath(path), &mesh->file, &notes, &why, interruptedByPython, &stopped);
    }
    // An interrupted reading also returns false but leaves `why` empty. Without this test first,
    // Ctrl-C would come out as a MeshFileError with no reason.
    if (stopped) throw py::error_already_set();
    // The tools' one line: "FILE: reason".
    auto fail = [&](const std::string& reason) {
        char line[8192];
        std::snprintf(line, sizeof line, MSG_MESH_REFUSED, path.c_str(), reason.c_str());
        std::string text = line;
        // Python's exception text should not end in a line break, so one that the message's format
        // puts at the end is taken off.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        struct stat info;
        // Looks at the file only after the failure, to choose the exception's class: ENOENT gives
        // FileNotFoundError, anything else MeshFileError. Both are OSErrors, so one except clause
        // in the caller's program can take either.
        if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
            PyErr_SetObject(PyExc_FileNotFoundError, fileText(text).ptr());
        else
            PyErr_SetObject(meshFileError.ptr(), fileText(text).ptr());
        throw py::error_already_set();
    };
    if (!ok) fail(why);
    prepare(mesh.get(), path, options, fail);
    // The path is kept absolute so that save() still recognises the file after the program has
    // changed its working directory.
    return Mesh{mesh, {absolutePath(path)}};
}

// Gives the coordinates of `file`, not the turned and reduced `ready`, so that they agree with the
// caller's own indices. Each access builds a new array: writing to it does not change the mesh,
// and a loop should keep the array instead of asking again.
py::array_t<float> meshVertices(const Mesh& mesh) {
    const TriMesh& m = mesh.slot->file;
    py::array_t<float> out({(py::ssize_t)m.vertexCount(), (py::ssize_t)3});
    float* o = out.mutable_data();
    for (const Point& p : m.points) {
        *o++ = (float)p.x;
        *o++ = (float)p.y;
        *o++ = (float)p.z;
    }
    return out;
}

// The corners lie flat, three to a triangle, which is the row order of an (M, 3) array, so one
// copy fills it. Like meshVertices it reads `file` and returns a fresh array.
py::array_t<int32_t> meshTriangles(const Mesh& mesh) {
    const TriMesh& m = mesh.slot->file;
    py::array_t<int32_t> out({(py::ssize_t)m.triangleCount(), (py::ssize_t)3});
    std::copy(m.corners.begin(), m.corners.end(), out.mutable_data());
    return out;
}

// --- keywords to picture options --------------------------------------------------

// The keywords a picture takes besides the table's.
constexpr const char* VIEW_KEYWORDS_HELP =
    "    mode: the display mode, its number or its name in any case (finlines.modes), default 9, Sil and Ridges\n"
    "    rot: (rotX, rotY), degrees, default (-90, 90): the viewer's first view\n"
    "    pan: (panX, panY, panZ), view units, default (0, 0, 0)\n";

struct PictureCall {
    PictureRequest request;
    // renderSvg and save() set this themselves after pictureCall when they need a tagged picture
    // for an SVG.
    bool tagged = false;
};

// rot and pan as the first settings, then the table's keywords; `svg`
// (a file) only where the caller writes files.
PictureCall pictureCall(const py::object& mode, const py::kwargs& keywords, bool takesSvg) {
    PictureCall call;
    call.request.mode = modeArgument(mode);
    // Read from the module on each call, so setting finlines.verbose takes effect without
    // importing again. Any value counts by its truth.
    call.request.verbose = py::bool_(py::module_::import("finlines").attr("verbose"));
    PictureOptions& o = call.request.options;
    // Applied in this fixed order whatever order the caller wrote the keywords in, so that the
    // settings that follow come after the view. The loop below then has to skip both, as they are
    // not looked up in the table.
    for (const char* view : {"rot", "pan"})
        if (keywords.contains(view)) viewArgument(view, keywords[view], &o);
    for (const auto item : keywords) {
        const std::string key = py::str(item.first);
        if (key == "rot" || key == "pan") continue;
        // An svg keyword in a call that writes no files gets the same TypeError as an unknown one,
        // so render() cannot accept it and then ignore it.
        const PictureOption* option = findPictureKeyword(key.c_str());
        if (!option || (!takesSvg && std::string(option->name) == "--svg"))
            typeError(pythonText(PY_UNEXPECTED_KEYWORD, key.c_str()));
        keywordArgument(*option, item.second, &o);
    }
    // The checks the batch makes of a job's settings, from the same place.
    const std::string fault = startupSettingsFault(o);
    if (!fault.empty()) valueError(pythonText(PY_KEYWORD_REASON, "settings", fault.c_str()));
    call.tagged = pictureTagged(o);
    return call;
}

// The pictures' own errors: a size beyond the driver, a picture the tracer
// cannot take, a file that cannot be written.
constexpr const char* TOO_LARGE = "size %dx%d with supersample %d needs %ldx%ld pixels, more than this OpenGL "
                                  "driver draws, %dx%d";
constexpr const char* CANNOT_TRACE = "cannot trace the picture: ";
constexpr const char* CANNOT_WRITE = "cannot write ";

// Asks for the driver's limit, checks the size against it, then draws. No usable OpenGL and a
// failed drawing raise DrawingError; a size that is too large is the caller's argument and raises
// ValueError.
RgbImage drawn(const Mesh& mesh, const PictureCall& call) {
    RgbImage image;
    std::string why;
    bool ok;
    int width, height;
    {
        py::gil_scoped_release free;
        ok = drawingLimit(&width, &height, &why);
    }
    if (!ok) throw DrawingFailure(why);
    const PictureOptions& o = call.request.options;
    // The limit applies to the picture before it is reduced. A width of 3000 at supersample 4
    // needs 12000 pixels, which a driver with a limit of 8192 refuses; at supersample 2 it needs
    // 6000 and fits. The cast comes before the product so that the multiplication is done in long.
    if ((long)o.width * o.supersample > width || (long)o.height * o.supersample > height) {
        char text[256];
        std::snprintf(text, sizeof text, TOO_LARGE, o.width, o.height, o.supersample, (long)o.width * o.supersample,
                      (long)o.height * o.supersample, width, height);
        valueError(text);
    }
    {
        // drawPicture may wait for another thread's picture. Holding the GIL through that wait
        // would stop the other Python threads, so nothing in this block may touch a Python object.
        py::gil_scoped_release free;
        ok = drawPicture(*mesh.slot, call.request, call.tagged, &image, &why);
    }
    if (!ok) throw DrawingFailure(why);
    return image;
}

// As finlines-shot writes its PNG: the drawn pixels as they are, else reduced.
RgbImage finalImage(RgbImage drawnImage, const PictureOptions& o) {
    // A tagged picture goes through reduceBox even at supersample 1, because its fourth channel
    // holds tags that are not meant for the finished image. The plain case is returned by move,
    // without copying the pixels.
    if (o.supersample == 1 && drawnImage.channels == 3) return drawnImage;
    py::gil_scoped_release free;
    return reduceBox(drawnImage, o.supersample, o.transparent);
}

// --- the camera ---------------------------------------------------------------------
// What maps a picture's pixels back to the mesh: the view and projection
// it is drawn with and how the file's coordinates became the slot's.

constexpr const char* CAMERA_KEYWORD = "camera";
constexpr const char* CAMERA_HELP =
    "A dict of numpy arrays (4x4 matrices act on column vectors [x, y, z, 1]):\n"
    "    view, projection: the slot's coordinates to eye space and clip space, as\n"
    "        drawn (the projection of near plane 1: mode 7's changes depth only)\n"
    "    model: the mesh's own coordinates (its vertices) to the slot's, made of\n"
    "    turn (3x3), centre (3) and scale: slot = scale * turn @ (vertex - centre)\n"
    "    size: (width, height); a point (x, y, z, w) = projection @ view @ model @ p\n"
    "        is drawn at column (x/w + 1) / 2 * width, row (1 - y/w) / 2 * height\n"
    "    up, front: the axes the mesh was turned by (None: not turned), and\n"
    "        axes_chosen: True when they were chosen from the mesh, not given\n";

// OpenGL stores columns one after another and NumPy rows, so the indices are swapped. The x
// translation, element 12 of the input, lands at row 0, column 3, which is element 3 of the
// output.
py::array_t<double> matrix4(const double columnMajor[16]) {
    py::array_t<double> out({(py::ssize_t)4, (py::ssize_t)4});
    double* m = out.mutable_data();
    for (int row = 0; row < 4; row++)
        for (int c = 0; c < 4; c++) m[row * 4 + c] = columnMajor[c * 4 + row];
    return out;
}

// The turn of import/turn.cpp as rows: x = -front, y = -(up x front), z = up.
void turnRows(const MeshAxes& axes, double turn[3][3]) {
    // With up = +y and front = +z the rows are (0, 0, -1), (-1, 0, 0) and (0, 1, 0). The front
    // vector (0, 0, 1) then turns into (-1, 0, 0) and the up vector (0, 1, 0) into (0, 0, 1).
    const Axis rows[3] = {axes.front.opposite(), axisCross(axes.up, axes.front).opposite(), axes.up};
    // Passing the unit vector along c picks out that component of the row's axis. When no up axis
    // is set the mesh was not turned, and the result is the identity.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) turn[r][c] = axes.up.given() ? rows[r].of(c == 0, c == 1, c == 2) : (r == c);
}

py::dict cameraOf(const Mesh& mesh, const PictureCall& call) {
    double view[16], projection[16];
    {
        py::gil_scoped_release free;
        // Waits for the lock the pictures share, so the GIL is let go here as it is for drawing.
        drawingMatrices(call.request, view, projection);
    }
    const SlotPlacement& place = mesh.slot->placement;
    double turn[3][3];
    turnRows(place.axes, turn);
    const double centre[3] = {place.centre.x, place.centre.y, place.centre.z};
    double model[16] = {0};  // column-major, as the other two
    for (int r = 0; r < 3; r++) {
        double shift = 0;
        for (int c = 0; c < 3; c++) {
            model[c * 4 + r] = place.scale * turn[r][c];
            shift += turn[r][c] * centre[c];
        }
        // Folds the subtraction of the centre into the matrix's last column. With no turn, scale 2
        // and centre (1, 0, 0) this gives -2 for x, so a vertex at x = 1 maps to 2 * 1 - 2 = 0,
        // the slot's origin.
        model[12 + r] = -place.scale * shift;
    }
    model[15] = 1;
    py::array_t<double> turnArray({(py::ssize_t)3, (py::ssize_t)3});
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) turnArray.mutable_data()[r * 3 + c] = turn[r][c];
    py::dict out;
    out["view"] = matrix4(view);
    out["projection"] = matrix4(projection);
    out["model"] = matrix4(model);
    out["turn"] = turnArray;
    // Given no owner object, array_t copies the three numbers, which it must, since `centre` is a
    // local array.
    out["centre"] = py::array_t<double>(3, centre);
    out["scale"] = place.scale;
    // The finished picture's size, without the supersampling, so that the column and row worked
    // out from it fit the array render() returns.
    out["size"] = py::make_tuple(call.request.options.width, call.request.options.height);
    auto axisObject = [](Axis a) { return a.given() ? py::object(py::str(axisName(a))) : py::object(py::none()); };
    out["up"] = axisObject(place.axes.up);
    out["front"] = axisObject(place.axes.front);
    out["axes_chosen"] = place.chosen;
    return out;
}

// Reads its keywords through the same pictureCall as render(), so equal arguments give the same
// view. It does not go through drawn(), so the driver's size limit is not checked here.
py::dict camera(const Mesh& mesh, const py::object& mode, const py::kwargs& keywords) {
    return cameraOf(mesh, pictureCall(mode, keywords, false));
}

// --- the pictures -----------------------------------------------------------------

// render's keywords without camera=, and whether it asked for the camera.
py::kwargs withoutCamera(const py::kwargs& keywords, bool* wanted) {
    *wanted = false;
    if (!keywords.contains(CAMERA_KEYWORD)) return keywords;
    const py::handle value = keywords[CAMERA_KEYWORD];
    // Only a real bool is accepted: camera=1 or camera=None raises TypeError.
    if (!py::isinstance<py::bool_>(value)) typeError("camera must be True or False");
    *wanted = value.cast<bool>();
    // Builds a new dict without the key, since pictureCall would look "camera" up as a picture
    // option. The caller's keywords stay as they were.
    py::kwargs rest;
    for (const auto item : keywords)
        if (std::string(py::str(item.first)) != CAMERA_KEYWORD) rest[item.first] = item.second;
    return rest;
}

py::object render(const Mesh& mesh, const py::object& mode, const py::kwargs& given) {
    bool withCamera;
    const py::kwargs keywords = withoutCamera(given, &withCamera);
    const PictureCall call = pictureCall(mode, keywords, false);
    auto image = std::make_unique<RgbImage>(finalImage(drawn(mesh, call), call.request.options));
    RgbImage* raw = image.release();
    // The array below borrows the pixels, so the image has to outlive this function. The capsule
    // becomes the array's base object and deletes the image when the last array or view that uses
    // it is gone.
    py::capsule owner(raw, [](void* p) { delete (RgbImage*)p; });
    py::array picture = py::array_t<uint8_t>(
        {(py::ssize_t)raw->height, (py::ssize_t)raw->width, (py::ssize_t)raw->channels}, raw->pixels.data(), owner);
    if (!withCamera) return std::move(picture);
    return py::make_tuple(picture, cameraOf(mesh, call));
}

py::str renderSvg(const Mesh& mesh, const py::object& mode, const py::kwargs& keywords) {
    PictureCall call = pictureCall(mode, keywords, false);
    // Set whatever the options say: the tracer needs the tags to tell the kinds of pixel apart.
    // The picture goes to it at its full drawn size, not reduced.
    call.tagged = true;
    const RgbImage image = drawn(mesh, call);
    char* text = nullptr;
    size_t size = 0;
    std::string why;
    bool ok;
    {
        py::gil_scoped_release free;
        // The buffer and its size are final only after fclose, which is why the stream is closed
        // before `text` is used. The buffer comes from malloc, so it is released with std::free
        // below, before either way out. If the stream cannot be opened, `text` stays null and free
        // does nothing.
        FILE* memory = open_memstream(&text, &size);
        ok = memory && writeSvg(memory, image, pictureSvgOptions(call.request.options), &why);
        if (memory) std::fclose(memory);
    }
    py::str svg = ok ? py::str(text, size) : py::str();
    std::free(text);
    if (!ok) throw DrawingFailure(CANNOT_TRACE + why);
    return svg;
}

[[noreturn]] void cannotWrite(const std::string& error) {
    PyErr_SetObject(PyExc_OSError, py::str(CANNOT_WRITE + error).ptr());
    throw py::error_already_set();
}

// Whole or not at all, as finlines-shot writes its outputs: both on disk
// before either replaces its target.
bool endsWith(const std::string& path, const char* extension) {
    // The path has to be longer than the extension, so the bare text ".png" does not count, while
    // "a.PNG" does.
    const size_t n = std::strlen(extension);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

// The files save() is asked to write, refused before anything is written
// as finlines-shot refuses its outputs: a kind of file it does not write,
// the two outputs one file, an output that is the mesh's own file.
void checkSaveFiles(const std::string& path, const std::string& svg, const Mesh& mesh) {
    const bool svgPath = endsWith(path, ".svg");
    if (!svgPath && !endsWith(path, ".png")) valueError(formatted(PY_SAVE_EXTENSION, std::string(py::repr(fileText(path))).c_str()));
    // Comes before the test for two SVGs so that the closer reason is given: a.svg with svg=a.svg
    // is reported as one file named twice, a.svg with svg=b.svg as a second SVG.
    if (!svg.empty() && sameFile(path, svg)) valueError(formatted(PY_SAME_FILE, fileText(path).cast<std::string>().c_str()));
    if (!svg.empty() && svgPath) valueError(formatted(PY_SVG_TWICE, std::string(py::repr(fileText(path))).c_str()));
    if (!svg.empty() && !endsWith(svg, ".svg")) valueError(formatted(PY_SVG_EXTENSION, std::string(py::repr(fileText(svg))).c_str()));
    for (const std::string& output : {path, svg})
        for (const std::string& own : mesh.files)
            if (!output.empty() && sameFile(output, own))
                valueError(formatted(PY_MESH_OWN_FILE, fileText(output).cast<std::string>().c_str(),
                                     fileText(own).cast<std::string>().c_str()));
}

// The order matters: check the names, begin both outputs, draw, write and complete both, look for
// Ctrl-C, and only then commit. A failure before the commit leaves the existing targets as they
// were.
void save(const py::object& pathObject, const Mesh& mesh, const py::object& mode, const py::kwargs& keywords) {
    const std::string path = absolutePath(pathArgument(pathObject, "path"));
    PictureCall call = pictureCall(mode, keywords, true);
    PictureOptions& o = call.request.options;
    if (!o.svg.empty()) o.svg = absolutePath(o.svg);
    checkSaveFiles(path, o.svg, mesh);
    const bool svgOnly = endsWith(path, ".svg");
    if (svgOnly) call.tagged = true;
    const bool withSvg = svgOnly || !o.svg.empty();
    const std::string svgPath = svgOnly ? path : o.svg;
    SafeOutput png, svg;
    std::string error;
    // Begun before the drawing, so that a target that cannot be written is reported without first
    // spending the time to draw.
    if (!svgOnly && !beginOutput(path, &png, &error)) cannotWrite(error);
    if (withSvg && !beginOutput(svgPath, &svg, &error)) {
        // With an .svg path the PNG output was not begun, here and in the later clean-ups, so
        // abandonOutput has to accept an output still in its initial state.
        abandonOutput(&png);
        cannotWrite(error);
    }
    RgbImage image;
    // drawn() reports its failures by throwing, a size beyond the driver among them. Both outputs
    // are given up before the exception goes on, so nothing half made stays behind.
    try {
        image = drawn(mesh, call);
    } catch (...) {
        abandonOutput(&png);
        abandonOutput(&svg);
        throw;
    }
    bool ok = true;
    {
        // Faults are only noted in `ok` and `error` here; the Python exception is raised below,
        // where the GIL is held again.
        py::gil_scoped_release free;
        std::string why;
        if (withSvg && !writeSvg(svg.file, image, pictureSvgOptions(o), &why)) {
            ok = false;
            error = svgPath + ": " + why;
        }
        if (ok && !svgOnly) {
            // An empty `reduced` stands for "write the image as it is", which spares a copy of the
            // pixels. The SVG above is traced from the unreduced picture, so the reduction is made
            // for the PNG alone.
            const RgbImage reduced = o.supersample == 1 && image.channels == 3 ? RgbImage()
                                                                                : reduceBox(image, o.supersample, o.transparent);
            if (!writePngStream(png.file, reduced.pixels.empty() ? image : reduced, &why)) {
                ok = false;
                error = path + ": " + why;
            }
        }
        if (ok && withSvg && !completeOutput(&svg, &error)) ok = false;
        if (ok && !svgOnly && !completeOutput(&png, &error)) ok = false;
    }
    // Ctrl-C while it was written (the interpreter's own handler took it):
    // nothing is replaced, and KeyboardInterrupt reaches the caller.
    if (ok && PyErr_CheckSignals() != 0) {
        abandonOutput(&png);
        abandonOutput(&svg);
        throw py::error_already_set();
    }
    // The SVG is committed first, and if that fails the PNG's commit is not tried.
    if (ok && ((withSvg && !commitOutput(&svg, &error)) || (!svgOnly && !commitOutput(&png, &error)))) ok = false;
    if (!ok) {
        abandonOutput(&png);
        abandonOutput(&svg);
        cannotWrite(error);
    }
}

// --- the module ---------------------------------------------------------------------

// "size: (width, height) ..." for each keyword of the table.
std::string keywordHelp(bool withSvg) {
    std::string text = VIEW_KEYWORDS_HELP;
    for (int i = 0; i < PICTURE_OPTION_COUNT; i++) {
        const PictureOption& o = PICTURE_OPTIONS[i];
        // An option without a keyword exists only on the command line and is left out of the
        // Python help.
        if (!o.keyword) continue;
        const bool isSvg = std::string(o.name) == "--svg";
        if (isSvg && !withSvg) continue;
        // A list option's value "K=V" is shown as "a dict {K: V}": its first '=' becomes ": ".
        // Such a table entry has to contain an '=', since replace would throw without one and the
        // import would fail.
        std::string form;
        if (o.form == OPTION_FLAG)
            form = "True or False";
        else if (o.form == OPTION_LIST)
            form = std::string("a dict {") + std::string(o.value).replace(std::string(o.value).find('='), 1, ": ") + "}";
        else if (std::string(o.value) == "WxH")
            form = "(width, height)";
        else
            form = o.value;
        text += std::string("    ") + o.keyword + ": " + form + ", default " + o.fallback + ": " + o.help +
                " (finlines-shot " + o.name + ")\n";
        if (o.names) text += std::string("        ") + o.names() + "\n";
    }
    return text;
}

}  // namespace

PYBIND11_MODULE(finlines, m) {
    // Before anything can load the graphics driver (importer_server.h).
    std::string why;
    // Thrown during start-up, this makes `import finlines` itself fail with an ImportError that
    // carries the reason.
    if (!startImporterServer(&why)) throw std::runtime_error(why);
    leaveInterruptToCaller();  // Ctrl-C in save() is KeyboardInterrupt, not the end
    // Registered after the server's own first fork, which therefore runs without these handlers.
    // The child also gets a fresh start lock: a thread that held it at the fork does not exist in
    // the child and could not unlock it. The lambda captures nothing, as pthread_atfork takes
    // plain function pointers.
    pthread_atfork(drawingBeforeFork, drawingAfterForkInParent, [] {
        drawingAfterForkInChild();
        importerAfterForkInChild();
    });

    m.doc() =
        "finlines: the feature lines of triangle meshes (silhouettes, ridges, valleys,\n"
        "intersections) drawn as NumPy images, exactly as finlines-shot draws them.\n"
        "\n"
        "    mesh = finlines.load('scan.ply')               # or finlines.Mesh(vertices, triangles)\n"
        "    image = finlines.render(mesh, mode=9, line_art=True)   # uint8 (H, W, 3)\n"
        "    finlines.save('scan.png', mesh, supersample=4)\n"
        "\n"
        "Every picture is drawn in one offscreen OpenGL context per process, made on\n"
        "the first picture; calls from several threads are drawn one at a time (a\n"
        "second call waits for the first) and the GIL is released while drawing.\n"
        "Worker processes started with fork or spawn each draw in a context of their\n"
        "own. Mesh files are read by a small importer process forked when the module\n"
        "is imported, under the importer's limits (a crash, a hang or a memory blow-up\n"
        "of the importer becomes an exception).";
    m.attr("__version__") = finlinesVersion();
    // finlines.verbose = True: the driver's report when a picture starts
    // the drawing, as finlines-shot --verbose prints it.
    m.attr("verbose") = false;
    py::dict modes;
    for (const DisplayMode& mode : displayModes) modes[py::int_(mode.value)] = mode.label;
    m.attr("modes") = modes;
    meshFileError = py::reinterpret_borrow<py::object>(
        PyErr_NewExceptionWithDoc("finlines.MeshFileError",
                                  "A mesh file that cannot be read or drawn; the message is the tools' "
                                  "one line, 'FILE: reason'.",
                                  PyExc_OSError, nullptr));
    m.attr("MeshFileError") = meshFileError;
    // From here on a DrawingFailure that leaves any of the bound functions reaches Python as
    // finlines.DrawingError, a kind of RuntimeError.
    py::register_exception<DrawingFailure>(m, "DrawingError", PyExc_RuntimeError);

    py::class_<Mesh>(m, "Mesh",
                     "A triangle mesh, made ready for the viewer's bunny slot (turned upright and\n"
                     "side-on, closed parts wound outward, centred and sized) as finlines MESH\n"
                     "makes a mesh file ready. vertices and triangles are as given.")
        .def(py::init(&meshFromArrays), py::arg("vertices"), py::arg("triangles") = py::none(), py::kw_only(),
             py::arg("decimate") = false, py::arg("up") = py::none(), py::arg("front") = py::none(),
             py::arg("keep_winding") = false,
             "Mesh(vertices, triangles, decimate=False, up=None, front=None, keep_winding=False)\n"
             "\n"
             "vertices: N x 3 numbers (any numeric dtype, or lists); triangles: M x 3\n"
             "integer indices into them; or one object with .vertices and .faces. The\n"
             "arrays are taken as a mesh file's: y up unless `up`/`front` say otherwise\n"
             "(x, y, z, -x, -y, -z). A mesh above the slot's capacity (70000 vertices,\n"
             "140000 triangles) is refused unless decimate=True, which simplifies it as\n"
             "the tools do. Raises ValueError naming what is wrong.")
        .def_property_readonly("vertices", &meshVertices, "float32 (N, 3), the coordinates as given")
        .def_property_readonly("triangles", &meshTriangles, "int32 (M, 3), indices into vertices")
        .def("__repr__", [](const Mesh& mesh) {
            // Counts the mesh as it was given; a simplified mesh still shows its original size.
            return "<finlines.Mesh " + std::to_string(mesh.slot->file.vertexCount()) + " vertices, " +
                   std::to_string(mesh.slot->file.triangleCount()) + " triangles>";
        });

    m.def("load", &loadMesh, py::arg("path"), py::arg("up") = py::none(), py::arg("front") = py::none(),
          py::arg("keep_winding") = false,
          "load(path, up=None, front=None, keep_winding=False) -> Mesh\n"
          "\n"
          "Reads a mesh file as finlines MESH reads it: any format the converter reads\n"
          "(through the guarded importer, with its limits) or a finlines .dat file;\n"
          "up and front name the file's axes (x, y, z, -x, -y, -z), keep_winding keeps\n"
          "its winding. A mesh above a slot's capacity is simplified. A file that\n"
          "cannot be read raises MeshFileError (FileNotFoundError when it is missing)\n"
          "with the tools' one line, 'FILE: reason'.");

    const std::string pictureHelp = "\n\nKeywords (unknown ones raise TypeError):\n" + keywordHelp(false);
    // The help text is a temporary. That is enough, because pybind11 keeps its own copy of a
    // docstring.
    m.def("render", &render, py::arg("mesh"), py::arg("mode") = DEFAULT_PICTURE_MODE,
          ("render(mesh, mode=9, **options) -> numpy.ndarray\n"
           "\n"
           "The picture finlines-shot --model MESH draws with the same options, as uint8\n"
           "(H, W, 3), or (H, W, 4) with transparent=True; with camera=True the pair\n"
           "(picture, finlines.camera(mesh, mode, **options))." +
           pictureHelp)
              .c_str());
    m.def("camera", &camera, py::arg("mesh"), py::arg("mode") = DEFAULT_PICTURE_MODE,
          (std::string("camera(mesh, mode=9, **options) -> dict\n"
                       "\n"
                       "The camera render(mesh, mode, **options) draws with, without drawing.\n") +
           CAMERA_HELP + pictureHelp)
              .c_str());
    m.def("render_svg", &renderSvg, py::arg("mesh"), py::arg("mode") = DEFAULT_PICTURE_MODE,
          ("render_svg(mesh, mode=9, **options) -> str\n"
           "\n"
           "The picture as the SVG text finlines-shot --svg writes: each kind of pixel\n"
           "traced into filled outlines, one group per kind." +
           pictureHelp)
              .c_str());
    // Builds its own keyword list instead of using pictureHelp, because this is the one function
    // that takes svg.
    m.def("save", &save, py::arg("path"), py::arg("mesh"), py::arg("mode") = DEFAULT_PICTURE_MODE,
          ("save(path, mesh, mode=9, **options)\n"
           "\n"
           "Writes the picture to path, a PNG when it ends in .png, an SVG when it ends\n"
           "in .svg (in any case), through finlines-shot's safe output: the file appears\n"
           "whole or not at all, a folder or device is refused (OSError). Refused before\n"
           "anything is written (ValueError): another extension, path and svg one file,\n"
           "svg with an .svg path, and the file the mesh was read from." +
           std::string("\n\nKeywords (unknown ones raise TypeError):\n") + keywordHelp(true))
              .c_str());
    m.def("_import_memory_limited", &importMemoryLimited,
          "Whether the importer's address-space limit is in force (not under AddressSanitizer).");
    m.def("_drawing", &drawingBusy, "True while a picture is being drawn (for tests).");
    m.def("_counts", [] {
        const DrawingCounts c = drawingCounts();
        return py::make_tuple(c.mostAtOnce, c.waited, c.frameSeconds, c.displaysStarted);
    }, "(pictures drawn at once at most, calls that waited, seconds of the last frame alone, "
       "times the driver's display was started)");
}

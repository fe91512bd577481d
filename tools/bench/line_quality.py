#!/usr/bin/python3
"""How even and whole finlines' lines are, measured against the curves each mesh puts there.

Draws mode 10 ("Sil, Ridges and Valley") as line art of the bundled bunny and four meshes of
Debian's libcgal-demo (fandisk, armadillo, mech-holes-shark, pinion), each from three views, with
finlines-shot, and measures every picture against the curves of its mesh: silhouette edges
(between a front- and a back-facing triangle), creases (two front faces folding by more than
90 degrees - sharpThreshold) and open borders, each kept where a z-buffer of the mesh shows it.

    tools/bench/line_quality.py [--build build] [--size 640x480] [--supersample 4]
                                [--line-width-px 1.5] [--keep DIR] [--misses] [-- extra finlines-shot options]

Figures per picture and their medians (docs/line_quality.md says what each one is):
breaks per 100 px of silhouette and crease, stroke width p10 / p50 / p90, stray ink, and the share
of each kind of curve covered by ink. A measurement, not a test: without libcgal-demo it says so
and ends with status 0. Needs NumPy (Debian's python3-numpy).
"""

import argparse
import os
import struct
import subprocess
import sys
import tarfile
import tempfile
import zlib

import numpy as np

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CGAL_DATA = "/usr/share/doc/libcgal-dev/data.tar.gz"
CGAL_MESHES = ["fandisk", "armadillo", "mech-holes-shark", "pinion"]
# The axes each mesh was converted with when the figures were first taken
# (the importer's own choice then), so that the 15 pictures stay the same
# pictures whatever the importer would choose for them now.
CONVERSION_AXES = {
    "fandisk": ("--up", "-y", "--front", "x"),
    "armadillo": ("--up", "y", "--front", "z"),
    "mech-holes-shark": ("--up", "-x", "--front", "z"),
    "pinion": ("--up", "y", "--front", "x"),
}
VIEWS = [(-75.0, 120.0), (-90.0, 200.0), (-50.0, 300.0)]  # rotX, rotY
SHARP_THRESHOLD = 0.7853982  # the viewer's default
INK = 0.5        # a pixel is ink at this darkness (0 white, 1 black) or more
REACH = 1.5      # a curve point is covered by ink within this many pixels
STRAY = 3.0      # ink farther than this from every expected curve is stray
WIDTH_SPAN = 5.0  # pixels each side of a curve read across it for its width
# A width reading with another curve's point this many pixels across it or more (up to 2) is left out:
# the half-pixel search on the FINE grid, rounding included, reaches under 0.9 px, so the curve's own
# points (0 across) are never found and other curves from about 0.75 px across are.
BESIDE = 1.25
FINE = 4  # cells per pixel of the grid that finds curves beside a reading

# --- PNG in and out (8-bit grey, RGB or RGBA, as finlines-shot writes) ---


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8, "8-bit PNG only"
            channels = {0: 1, 2: 3, 6: 4, 4: 2}[colour]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = np.frombuffer(zlib.decompress(idat), dtype=np.uint8)
    stride = width * channels
    rows = raw.reshape(height, stride + 1)
    out = np.zeros((height, stride), dtype=np.int32)
    previous = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        kind, line = rows[y, 0], rows[y, 1:].astype(np.int32)
        if kind == 0:
            row = line
        elif kind == 2:
            row = (line + previous) & 255
        else:  # 1 sub, 3 average, 4 Paeth: each byte depends on the one before
            row = np.zeros(stride, dtype=np.int32)
            for x in range(stride):
                left = row[x - channels] if x >= channels else 0
                up = previous[x]
                if kind == 1:
                    p = left
                elif kind == 3:
                    p = (left + up) >> 1
                else:
                    upleft = previous[x - channels] if x >= channels else 0
                    base = left + up - upleft
                    pa, pb, pc = abs(base - left), abs(base - up), abs(base - upleft)
                    p = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                row[x] = (line[x] + p) & 255
        out[y] = row
        previous = row
    return out.reshape(height, width, channels).astype(np.uint8)


def write_png(path, pixels):
    """RGB or grey uint8 array; used for the zoomed pictures (--zoom)."""
    height, width = pixels.shape[:2]
    channels = 1 if pixels.ndim == 2 else pixels.shape[2]
    raw = b"".join(b"\x00" + pixels[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    colour = {1: 0, 3: 2, 4: 6}[channels]
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# --- meshes ---


def read_dat(path):
    with open(path) as f:
        words = f.read().split()
    n = int(words[0])
    vertices = np.array(words[1:1 + 3 * n], dtype=np.float64).reshape(n, 3)
    m = int(words[1 + 3 * n])
    triangles = np.array(words[2 + 3 * n:2 + 3 * n + 3 * m], dtype=np.int64).reshape(m, 3)
    return vertices, triangles


def write_obj(path, vertices, triangles):
    with open(path, "w") as f:
        f.write("".join("v %.9g %.9g %.9g\n" % tuple(v) for v in vertices))
        f.write("".join("f %d %d %d\n" % tuple(t + 1) for t in triangles))


def prepare_meshes(build, folder):
    """OBJ files of the bundled bunny and the libcgal-demo meshes, as mesh2dat --slot bunny sizes them."""
    meshes = [("bunny", os.path.join(TOP, "data", "sparks.dat"))]
    if os.path.exists(CGAL_DATA):
        with tarfile.open(CGAL_DATA) as tar:
            for name in CGAL_MESHES:
                member = tar.getmember("data/meshes/%s.off" % name)
                member.name = name + ".off"
                tar.extract(member, folder)
                meshes.append((name, os.path.join(folder, name + ".off")))
    else:
        print("line_quality: %s is missing (apt-get install libcgal-demo): the bunny alone" % CGAL_DATA)
    out = []
    for name, source in meshes:
        dat = os.path.join(folder, name + ".dat")
        subprocess.run([os.path.join(build, "tools", "mesh2dat", "mesh2dat"), source, "--slot", "bunny", "-o", dat]
                       + list(CONVERSION_AXES.get(name, ())), check=True, stdout=subprocess.DEVNULL)
        vertices, triangles = read_dat(dat)
        obj = os.path.join(folder, name + ".obj")
        write_obj(obj, vertices, triangles)
        out.append((name, obj, vertices, triangles))
    return out


# --- the view ---


def rotation(axis, degrees):
    c, s = np.cos(np.radians(degrees)), np.sin(np.radians(degrees))
    if axis == "x":
        return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def in_slot(vertices):
    """As the bunny's slot holds the OBJ: centred on its box, largest extent 1, times the load scale 300."""
    low, high = vertices.min(axis=0), vertices.max(axis=0)
    return (vertices - (low + high) / 2.0) / (high - low).max() * 300.0


def to_eye(points, rot_x, rot_y):
    """The viewer's modelview: translate (0, 0, -500), rotY about y, rotX about x."""
    r = rotation("y", rot_y) @ rotation("x", rot_x)
    return points @ r.T + np.array([0.0, 0.0, -500.0])


def to_screen(eye, width, height):
    """Pixels from the top left (x right, y down) and the depth, for gluPerspective(45, w / h)."""
    f = 1.0 / np.tan(np.radians(22.5))
    depth = -eye[:, 2]
    x = (f * height / width * eye[:, 0] / depth + 1.0) * width / 2.0
    y = (1.0 - f * eye[:, 1] / depth) * height / 2.0
    return np.stack([x, y], axis=1), depth


# --- the expected curves ---


def edges_of(vertices, triangles):
    """Unique edges of the mesh welded by position, each with the triangles on it (-1 for none)."""
    _, weld = np.unique(np.round(vertices, 6), axis=0, return_inverse=True)
    t = weld.reshape(-1)[triangles]
    pairs = np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]])
    corner = np.concatenate([triangles[:, [0, 1]], triangles[:, [1, 2]], triangles[:, [2, 0]]])
    face = np.tile(np.arange(len(triangles)), 3)
    keys = np.sort(pairs, axis=1)
    order = np.lexsort((keys[:, 1], keys[:, 0]))
    keys, corner, face = keys[order], corner[order], face[order]
    first = np.ones(len(keys), dtype=bool)
    first[1:] = np.any(keys[1:] != keys[:-1], axis=1)
    starts = np.flatnonzero(first)
    counts = np.diff(np.append(starts, len(keys)))
    ends = corner[starts]
    left = face[starts]
    right = np.where(counts >= 2, face[np.minimum(starts + 1, len(face) - 1)], -1)
    keep = counts <= 2  # an edge of three or more faces is left out
    return ends[keep], left[keep], right[keep]


def expected_curves(vertices, triangles, eye_point, threshold):
    """Per edge: its kind (0 none, 1 silhouette, 2 crease, 3 border), its corners and its faces."""
    p = vertices[triangles]
    normal = np.cross(p[:, 1] - p[:, 0], p[:, 2] - p[:, 0])
    normal /= np.maximum(np.linalg.norm(normal, axis=1, keepdims=True), 1e-30)
    centroid = p.mean(axis=1)
    front = np.einsum("ij,ij->i", eye_point - centroid, normal) > 0
    ends, left, right = edges_of(vertices, triangles)
    kind = np.zeros(len(ends), dtype=np.int64)
    border = right < 0
    kind[border] = 3
    two = ~border
    fl, fr = front[left], front[np.maximum(right, 0)]
    kind[two & (fl != fr)] = 1
    fold = np.degrees(np.arccos(np.clip(np.einsum("ij,ij->i", normal[left], normal[np.maximum(right, 0)]), -1, 1)))
    kind[two & fl & fr & (fold > 90.0 - np.degrees(threshold))] = 2
    return kind, ends, left, right


def rasterise(screen, depth, triangles, width, height):
    """Nearest depth and its triangle per pixel (centres at +0.5), both facings, 1/depth interpolated."""
    zbuf = np.full(width * height, np.inf)
    ids = np.full(width * height, -1, dtype=np.int64)
    s = screen[triangles]  # (m, 3, 2)
    w = 1.0 / depth[triangles]
    low = np.floor(s.min(axis=1) - 0.5).astype(np.int64) + 1
    high = np.floor(s.max(axis=1) - 0.5).astype(np.int64)
    low = np.maximum(low, 0)
    high[:, 0] = np.minimum(high[:, 0], width - 1)
    high[:, 1] = np.minimum(high[:, 1], height - 1)
    span = (high - low + 1).max(axis=1)
    ok = (span > 0) & np.all(depth[triangles] > 1.0, axis=1)
    bound = 1
    while True:
        pick = np.flatnonzero(ok & (span <= bound) & (span > bound // 2 if bound > 1 else span >= 1))
        if len(pick):
            for chunk in np.array_split(pick, max(1, len(pick) * bound * bound // 2000000 + 1)):
                gx, gy = np.meshgrid(np.arange(bound), np.arange(bound))
                px = low[chunk, 0][:, None] + gx.reshape(-1)[None, :]
                py = low[chunk, 1][:, None] + gy.reshape(-1)[None, :]
                cx, cy = px + 0.5, py + 0.5
                a, b, c = s[chunk, 0], s[chunk, 1], s[chunk, 2]

                def edge(u, v):
                    return (v[:, 0:1] - u[:, 0:1]) * (cy - u[:, 1:2]) - (v[:, 1:2] - u[:, 1:2]) * (cx - u[:, 0:1])

                e0, e1, e2 = edge(b, c), edge(c, a), edge(a, b)
                area = e0 + e1 + e2
                inside = ((e0 >= 0) & (e1 >= 0) & (e2 >= 0)) | ((e0 <= 0) & (e1 <= 0) & (e2 <= 0))
                inside &= (px <= high[chunk, 0][:, None]) & (py <= high[chunk, 1][:, None]) & (area != 0)
                safe = np.where(area == 0, 1.0, area)
                inv = (e0 * w[chunk, 0:1] + e1 * w[chunk, 1:2] + e2 * w[chunk, 2:3]) / safe
                z = 1.0 / np.where(inv > 0, inv, 1e-30)
                at = (py * width + px)[inside]
                zs = z[inside]
                tri = np.broadcast_to(chunk[:, None], px.shape)[inside]
                order = np.lexsort((-zs, at))  # per pixel the nearest last
                at, zs, tri = at[order], zs[order], tri[order]
                nearer = zs < zbuf[at]
                zbuf[at[nearer]] = zs[nearer]
                ids[at[nearer]] = tri[nearer]
        if bound >= span.max(initial=1):
            break
        bound *= 2
    return zbuf.reshape(height, width), ids.reshape(height, width)


def sample_curves(kind, ends, left, right, screen, depth, triangles, zbuf, ids, width, height, step=0.5):
    """Points every `step` pixels along each curve edge, kept where the z-buffer shows them.

    Returns arrays: x, y, kind, edge number, position along the edge (0..1), the edge's screen
    direction (unit), the edge's screen length and what the sample's own pixel shows (SHOWN)."""
    pick = np.flatnonzero(kind > 0)
    a, b = screen[ends[pick, 0]], screen[ends[pick, 1]]
    za, zb = depth[ends[pick, 0]], depth[ends[pick, 1]]
    length = np.linalg.norm(b - a, axis=1)
    n = np.maximum(1, np.ceil(length / step).astype(np.int64))
    edge = np.repeat(np.arange(len(pick)), n)
    offsets = np.arange(len(edge)) - np.repeat(np.cumsum(n) - n, n)
    t = (offsets + 0.5) / np.repeat(n, n)
    pa, pb = a[edge], b[edge]
    xy = pa + (pb - pa) * t[:, None]
    inv = (1 - t) / za[edge] + t / zb[edge]
    z = 1.0 / inv
    direction = (pb - pa) / np.maximum(length[edge], 1e-9)[:, None]
    x, y = xy[:, 0], xy[:, 1]
    inside = (x >= 0) & (x < width) & (y >= 0) & (y < height) & (za[edge] > 1) & (zb[edge] > 1)
    ix = np.clip(np.floor(x).astype(np.int64), 0, width - 1)
    iy = np.clip(np.floor(y).astype(np.int64), 0, height - 1)
    visible = np.zeros(len(x), dtype=bool)
    own_l, own_r = left[pick][edge], right[pick][edge]
    shown = np.zeros(len(x), dtype=np.int64)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            jx, jy = np.clip(ix + dx, 0, width - 1), np.clip(iy + dy, 0, height - 1)
            seen = ids[jy, jx]
            own, empty, farther = (seen == own_l) | (seen == own_r), seen < 0, zbuf[jy, jx] >= z * (1 - 2e-3)
            visible |= own | empty | farther
            if dx == 0 and dy == 0:
                shown = np.where(own, 0, np.where(empty, 1, np.where(farther, 2, 3)))
    # The nine pixels allow for where the rasteriser puts a face's border, not for depth: a face seen
    # in one of them that covers the sample's very point, nearer than the sample there, hides it,
    # whatever the pixels around show (a face that meets the curve at its end is nearer by less than
    # the tolerance a pixel away, and would show it there).
    check = np.flatnonzero(inside & visible & (shown == 3))
    px, py, pz = x[check], y[check], z[check]
    hidden = np.zeros(len(check), dtype=bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            face = ids[np.clip(iy[check] + dy, 0, height - 1), np.clip(ix[check] + dx, 0, width - 1)]
            other = (face >= 0) & (face != own_l[check]) & (face != own_r[check])
            corners = screen[triangles[face]]  # (k, 3, 2)

            def side(u, v):
                return (v[:, 0] - u[:, 0]) * (py - u[:, 1]) - (v[:, 1] - u[:, 1]) * (px - u[:, 0])

            e0, e1, e2 = (side(corners[:, 1], corners[:, 2]), side(corners[:, 2], corners[:, 0]),
                          side(corners[:, 0], corners[:, 1]))
            area = e0 + e1 + e2
            within = (((e0 >= 0) & (e1 >= 0) & (e2 >= 0)) | ((e0 <= 0) & (e1 <= 0) & (e2 <= 0))) & (area != 0)
            w = 1.0 / depth[triangles[face]]
            inv = (e0 * w[:, 0] + e1 * w[:, 1] + e2 * w[:, 2]) / np.where(area == 0, 1.0, area)
            there = 1.0 / np.where(inv > 0, inv, 1e-30)
            hidden |= other & within & (there < pz * (1 - 2e-3))
    visible[check[hidden]] = False
    keep = inside & visible
    return (x[keep], y[keep], kind[pick][edge][keep], pick[edge][keep], t[keep], direction[keep],
            length[edge][keep], shown[keep])


# What a sample's own pixel shows in the mesh's z-buffer (the sample is kept when one of the nine
# around it shows one of the first three): for --misses.
SHOWN = ["own face", "nothing", "farther surface", "nearer surface"]


# --- measuring a picture against them ---


def disk_dilate(mask, radius):
    out = np.zeros_like(mask)
    r = int(np.floor(radius))
    h, w = mask.shape
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if dx * dx + dy * dy > radius * radius:
                continue
            ys, yd = (slice(0, h - dy), slice(dy, h)) if dy >= 0 else (slice(-dy, h), slice(0, h + dy))
            xs, xd = (slice(0, w - dx), slice(dx, w)) if dx >= 0 else (slice(-dx, w), slice(0, w + dx))
            out[yd, xd] |= mask[ys, xs]
    return out


def bilinear(image, x, y):
    h, w = image.shape
    x = np.clip(x - 0.5, 0, w - 1.001)
    y = np.clip(y - 0.5, 0, h - 1.001)
    x0, y0 = np.floor(x).astype(np.int64), np.floor(y).astype(np.int64)
    fx, fy = x - x0, y - y0
    return (image[y0, x0] * (1 - fx) * (1 - fy) + image[y0, x0 + 1] * fx * (1 - fy) +
            image[y0 + 1, x0] * (1 - fx) * fy + image[y0 + 1, x0 + 1] * fx * fy)


def measure(picture, samples):
    x, y, kind, edge, t, direction, length = samples[:7]
    grey = picture[:, :, :3].mean(axis=2) if picture.ndim == 3 else picture.astype(np.float64)
    dark = 1.0 - grey / 255.0
    h, w = dark.shape
    ink = dark >= INK
    near_ink = disk_dilate(ink, REACH)
    ix = np.clip(np.floor(x).astype(np.int64), 0, w - 1)
    iy = np.clip(np.floor(y).astype(np.int64), 0, h - 1)
    covered = near_ink[iy, ix]
    result = {}
    for k, name in ((1, "silhouette"), (2, "crease"), (3, "border")):
        sel = kind == k
        result[name + "_coverage"] = 100.0 * covered[sel].mean() if sel.any() else float("nan")
        # A break: a run of uncovered points along one edge, counted per 100 px of curve (0.5 px a point).
        starts = sel & ~covered & np.concatenate([[True], (edge[1:] != edge[:-1]) | covered[:-1]])
        result[name + "_breaks"] = 100.0 * starts.sum() / (0.5 * sel.sum()) if sel.any() else float("nan")
        result[name + "_px"] = 0.5 * sel.sum()
        result[name + "_misses"] = np.flatnonzero(starts)
    # Widths: darkness summed across the curve where nothing else is near (a corner of the curve
    # or another curve across the reading leaves the point out), at every second point.
    curve = np.zeros((h, w), dtype=bool)
    curve[iy, ix] = True
    pick = np.flatnonzero(covered & (kind <= 2))[::2]
    normal = np.stack([-direction[pick, 1], direction[pick, 0]], axis=1)
    steps = np.arange(-WIDTH_SPAN, WIDTH_SPAN + 1e-9, 0.25)
    px = x[pick, None] + normal[:, 0:1] * steps[None, :]
    py = y[pick, None] + normal[:, 1:2] * steps[None, :]
    profile = bilinear(dark, px, py)
    # Another curve across the reading spoils it: leave those points out.
    far = np.abs(steps) >= 2.0
    cx = np.clip(np.floor(px).astype(np.int64), 0, w - 1)
    cy = np.clip(np.floor(py).astype(np.int64), 0, h - 1)
    clean = ~np.any(curve[cy, cx] & far[None, :], axis=1)
    # So does another curve running beside it closer than that (a gear's tooth edges seen nearly edge-on):
    # two true curves within 2 px are drawn as one stroke, rightly, whose width is not a line's width.
    # The whole-pixel mask above cannot tell them from the curve's own pixels; curve points on a finer
    # grid, found within half a pixel of the reading, can, from BESIDE px on.
    beside = (np.abs(steps) >= BESIDE) & ~far
    fine = np.zeros((h * FINE, w * FINE), dtype=bool)
    fine[np.clip(np.floor(y * FINE).astype(np.int64), 0, h * FINE - 1),
         np.clip(np.floor(x * FINE).astype(np.int64), 0, w * FINE - 1)] = True
    fine = disk_dilate(fine, 0.5 * FINE)
    fx = np.clip(np.floor(px * FINE).astype(np.int64), 0, w * FINE - 1)
    fy = np.clip(np.floor(py * FINE).astype(np.int64), 0, h * FINE - 1)
    clean &= ~np.any(fine[fy, fx] & beside[None, :], axis=1)
    # The stroke through the point: the run of darkness above 0.05 around the middle.
    faint = profile < 0.05
    middle = len(steps) // 2
    widths = []
    for row, f in zip(profile[clean], faint[clean]):
        lo = middle
        while lo > 0 and not f[lo - 1]:
            lo -= 1
        hi = middle
        while hi < len(steps) - 1 and not f[hi + 1]:
            hi += 1
        if lo == 0 or hi == len(steps) - 1:
            continue  # the stroke runs beyond the reading: a filled area, not a line
        widths.append(row[lo:hi + 1].sum() * 0.25)
    widths = np.array(widths) if widths else np.array([float("nan")])
    result["width_p10"], result["width_p50"], result["width_p90"] = np.percentile(widths, [10, 50, 90])
    result["widths"] = widths
    near_curve = disk_dilate(curve, STRAY)
    total = dark[dark > 0.02].sum()
    result["stray"] = 100.0 * dark[(dark > 0.02) & ~near_curve].sum() / total if total > 0 else 0.0
    return result


def print_misses(name, picture, samples, result):
    """One line per break (its first uncovered sample): where it is, how far from its edge's nearer
    end, what the mesh's z-buffer shows at its own pixel and how far the nearest ink is."""
    x, y, kind, edge, t, direction, length, shown = samples
    grey = picture[:, :, :3].mean(axis=2) if picture.ndim == 3 else picture.astype(np.float64)
    ink = 1.0 - grey / 255.0 >= INK
    h, w = ink.shape
    for label in ("silhouette", "crease", "border"):
        for i in result[label + "_misses"]:
            cx, cy = int(np.floor(x[i])), int(np.floor(y[i]))
            ys, xs = np.nonzero(ink[max(cy - 5, 0):cy + 6, max(cx - 5, 0):cx + 6])
            d = np.hypot(xs + max(cx - 5, 0) + 0.5 - x[i], ys + max(cy - 5, 0) + 0.5 - y[i])
            print("  miss %-18s %-10s at %7.2f %7.2f  %5.2f px from its edge's end (edge %.1f px)  own pixel: %-15s"
                  "  nearest ink %s" % (name, label, x[i], y[i], min(t[i], 1.0 - t[i]) * length[i], length[i],
                                        SHOWN[shown[i]], "%.2f px" % d.min() if len(d) else "beyond 5 px"))


COLUMNS = [("silhouette_breaks", "sil breaks/100px", "%.2f"), ("crease_breaks", "crease breaks/100px", "%.2f"),
           ("width_p10", "w p10", "%.2f"), ("width_p50", "w p50", "%.2f"), ("width_p90", "w p90", "%.2f"),
           ("width_ratio", "p90/p10", "%.2f"), ("stray", "stray %", "%.1f"),
           ("silhouette_coverage", "cov sil %", "%.1f"), ("crease_coverage", "cov crease %", "%.1f"),
           ("border_coverage", "cov border %", "%.1f")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--size", default="640x480")
    parser.add_argument("--supersample", type=int, default=1)
    parser.add_argument("--line-width-px", default=None)
    parser.add_argument("--keep", default=None, help="keep the pictures (and 4x zoomed copies) in this folder")
    parser.add_argument("--meshes", default=None, help="comma-separated subset of the meshes")
    parser.add_argument("--misses", action="store_true", help="list every break: where, what the mesh shows there")
    parser.add_argument("extra", nargs="*", help="more finlines-shot options (after --)")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    shot = os.path.join(args.build, "finlines-shot")
    rows = []
    with tempfile.TemporaryDirectory(prefix="line_quality.") as folder:
        out = args.keep or folder
        os.makedirs(out, exist_ok=True)
        for name, obj, vertices, triangles in prepare_meshes(args.build, folder):
            if args.meshes and name not in args.meshes.split(","):
                continue
            slot = in_slot(vertices)
            for view, (rot_x, rot_y) in enumerate(VIEWS):
                png = os.path.join(out, "%s-v%d.png" % (name, view))
                command = [shot, "--data", os.path.join(TOP, "data"), "--model", obj, "--up", "z", "--front", "-x",
                           "--keep-winding", "--line-art", "--size", args.size, "--menu", "10",
                           "--set", "rotX=%g" % rot_x, "--set", "rotY=%g" % rot_y]
                if args.supersample > 1:
                    command += ["--supersample", str(args.supersample)]
                if args.line_width_px:
                    command += ["--line-width-px", args.line_width_px]
                subprocess.run(command + args.extra + ["-o", png], check=True, stdout=subprocess.DEVNULL)
                picture = read_png(png)
                if args.keep:
                    write_png(os.path.join(out, "%s-v%d-zoom4.png" % (name, view)),
                              np.repeat(np.repeat(picture[:, :, :3], 4, axis=0), 4, axis=1))
                r = rotation("y", rot_y) @ rotation("x", rot_x)
                eye_point = -(r.T @ np.array([0.0, 0.0, -500.0]))
                kind, ends, left, right = expected_curves(slot, triangles, eye_point, SHARP_THRESHOLD)
                screen, depth = to_screen(to_eye(slot, rot_x, rot_y), width, height)
                zbuf, ids = rasterise(screen, depth, triangles, width, height)
                samples = sample_curves(kind, ends, left, right, screen, depth, triangles, zbuf, ids, width, height)
                if args.keep:  # the expected curves over the picture: silhouettes red, creases blue, borders green
                    overlay = picture[:, :, :3].copy()
                    ox = np.clip(samples[0].astype(np.int64), 0, width - 1)
                    oy = np.clip(samples[1].astype(np.int64), 0, height - 1)
                    for k, colour in ((1, (255, 0, 0)), (2, (0, 0, 255)), (3, (0, 160, 0))):
                        sel = samples[2] == k
                        overlay[oy[sel], ox[sel]] = colour
                    write_png(os.path.join(out, "%s-v%d-curves.png" % (name, view)), overlay)
                result = measure(picture, samples)
                result["width_ratio"] = result["width_p90"] / result["width_p10"]
                result["name"] = "%s v%d" % (name, view)
                rows.append(result)
                print("%-22s " % result["name"] + "  ".join(
                    "%s %s" % (label, fmt % result[key]) for key, label, fmt in COLUMNS), flush=True)
                if args.misses:
                    print_misses(result["name"], picture, samples, result)
    if not rows:
        return 0
    print("\nmedians of %d pictures (%s%s%s):" % (
        len(rows), args.size, " --supersample %d" % args.supersample if args.supersample > 1 else "",
        " --line-width-px " + args.line_width_px if args.line_width_px else ""))
    for key, label, fmt in COLUMNS:
        values = np.array([r[key] for r in rows], dtype=np.float64)
        values = values[~np.isnan(values)]
        if not len(values):
            continue
        worst = values.min() if "coverage" in key else values.max()
        print("  %-20s median %s   worst %s" % (label, fmt % np.median(values), fmt % worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())

// jeep.cpp - the viewer's jeep model, built from closed primitives.
//
// Writes the model in the viewer's text format, in metres, in vehicle axes:
// x forward, y to the left, z up, the ground at z = 0. mesh2dat then turns,
// centres and sizes it for the jeep slot (tools/make_models.sh).
//
// The parts pass through each other the way a modeller assembles them
// (wheels into the tub, the bonnet into the cowl, glass into its frame), so
// the model carries all three kinds of line the viewer draws: ridges on the
// sharp box edges, valleys in the inside corners (bonnet against the cowl,
// wings against the bonnet) and intersection curves wherever parts cross.
#include <cstdio>
#include <cstring>

#include "tools/jeep/shapes.h"

namespace {

constexpr double CELL = 0.12;  // longest side piece of the flat parts

Frame axes(P3 u, P3 v, P3 w, P3 o) {
    Frame f;
    f.u = u, f.v = v, f.w = w, f.o = o;
    return f;
}

// A prism swept along world x, its profile in world (y, z).
Frame alongX(double y, double z) { return axes({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, y, z}); }
// A solid whose local z is world y.
Frame alongY(double x, double z) { return axes({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {x, 0, z}); }

// One road wheel: tyre with tread lugs, rim, hub and wheel nuts. Local z is
// the axle, pointing out of the vehicle.
Solid wheel() {
    Solid w;
    const Frame here;
    place(&w, revolve(roundedLoop(0.335, 0.0, 0.065, 0.13, 0.045, 4), 72), here);
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < 24; i++) {
            // Two staggered rows, each lug sunk into the tread to half its depth.
            const double angle = (i + 0.5 * row) * 15.0;
            Frame lug = turned(here, 'z', angle);
            lug.o = {0.398 * lug.u.x, 0.398 * lug.u.y, row ? 0.06 : -0.06};
            place(&w, box(0.02, 0.035, 0.05, 1.0), lug);
        }
    place(&w, cylinder(0.285, -0.11, 0.11, 48, 1.0), here);
    place(&w, cylinder(0.11, 0.0, 0.14, 32, 1.0), here);
    for (int i = 0; i < 5; i++) {
        Frame nut = turned(here, 'z', 72.0 * i);
        nut.o = {0.07 * nut.u.x, 0.07 * nut.u.y, 0.0};
        place(&w, cylinder(0.018, 0.12, 0.165, 6, 1.0), nut);
    }
    return w;
}

void body(Solid* jeep) {
    // Tub: sharp at the ends, bevelled along its top edges; the bevel turns
    // 60 degrees from the side (a ridge at the default threshold) and 30
    // from the top (none until the threshold is raised).
    place(jeep, prism(cutRectangle(0.78, 0.30, 0.06, 0.035, 0.03, 0.03), -1.65, 0.35, CELL), alongX(0, 0.85));
    // Bonnet, lower than the cowl and sunk into it: an inside corner.
    place(jeep, prism(cutRectangle(0.60, 0.175, 0.08, 0.05, 0.0, 0.0), 0.25, 1.55, CELL), alongX(0, 0.925));
    // Grille panel with its bars standing proud of it.
    place(jeep, box(0.04, 0.52, 0.265, CELL), at(1.56, 0, 0.815));
    for (int i = -3; i <= 3; i++) place(jeep, box(0.04, 0.022, 0.17, CELL), at(1.59, 0.12 * i, 0.83));
    for (int side = -1; side <= 1; side += 2) {
        // Front wing: a flat top over the wheel and an apron sloping down
        // to the bumper, both passing into the bonnet's side.
        place(jeep, box(0.58, 0.17, 0.025, CELL), at(1.12, side * 0.74, 0.975));
        place(jeep, box(0.19, 0.17, 0.02, CELL), turned(at(1.77, side * 0.74, 0.80), 'y', 68.5));
        // Rear wing flare over the wheel where it leaves the tub.
        place(jeep, box(0.46, 0.10, 0.025, CELL), at(-1.05, side * 0.84, 0.95));
        // Headlight: a can sunk into the grille and a lens dome on it.
        place(jeep, cylinder(0.085, -0.04, 0.06, 32, 1.0), axes({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {1.60, side * 0.40, 0.92}));
        place(jeep, sphere(0.075, 24, 12), at(1.645, side * 0.40, 0.92));
        // Tail light half inside the tub's back.
        place(jeep, box(0.03, 0.06, 0.05, CELL), at(-1.655, side * 0.66, 1.0));
        // Chassis rail, axles through it, bumperettes at the back.
        place(jeep, box(1.75, 0.05, 0.08, CELL), at(-0.05, side * 0.45, 0.45));
        place(jeep, box(0.08, 0.09, 0.07, CELL), at(-1.72, side * 0.55, 0.50));
        // Seat back standing out of the tub, leaning back.
        place(jeep, box(0.05, 0.24, 0.30, CELL), turned(at(-0.45, side * 0.38, 1.20), 'y', -12));
        // Roll bar upright.
        place(jeep, cylinder(0.035, 0.0, 0.62, 24, CELL), at(-1.25, side * 0.66, 1.10));
    }
    place(jeep, box(0.07, 0.88, 0.07, CELL), at(1.80, 0, 0.50));  // front bumper
    place(jeep, cylinder(0.035, -0.71, 0.71, 24, CELL), axes({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1.25, 0, 1.70}));
    for (int end = -1; end <= 1; end += 2) {
        place(jeep, cylinder(0.05, -0.62, 0.62, 24, CELL), alongY(end * 1.05, 0.40));  // axle
        place(jeep, sphere(0.13, 24, 12), at(end * 1.05, 0.12, 0.40));           // differential
    }
}

void windscreen(Solid* jeep) {
    // The frame leans back 10 degrees about its foot on the cowl.
    const Frame foot = turned(at(0.30, 0, 1.15), 'y', -10);
    auto part = [&](const Solid& s, double y, double z) {
        Frame f = foot;
        f.o = {foot.o.x + foot.v.x * y + foot.w.x * z, foot.o.y + foot.v.y * y + foot.w.y * z,
               foot.o.z + foot.v.z * y + foot.w.z * z};
        place(jeep, s, f);
    };
    part(box(0.035, 0.78, 0.04, CELL), 0, 0.02);    // foot bar, sunk into the cowl
    part(box(0.035, 0.78, 0.035, CELL), 0, 0.56);   // top bar
    part(box(0.035, 0.04, 0.30, CELL), 0.74, 0.29);  // posts
    part(box(0.035, 0.04, 0.30, CELL), -0.74, 0.29);
    part(box(0.008, 0.72, 0.26, CELL), 0, 0.29);    // glass, into all four bars
}

void steering(Solid* jeep) {
    // Left-hand drive: the wheel faces the driver's seat at +y.
    const Frame wheelFrame = turned(at(0.02, 0.38, 1.38), 'y', -60);
    place(jeep, torus(0.18, 0.018, 48, 12), wheelFrame);
    Frame column = wheelFrame;
    place(jeep, cylinder(0.025, -0.45, 0.02, 16, CELL), column);
    place(jeep, box(0.17, 0.012, 0.008, 1.0), wheelFrame);  // spoke
}

void wheels(Solid* jeep) {
    const Solid w = wheel();
    for (int end = -1; end <= 1; end += 2) {
        place(jeep, w, axes({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {end * 1.05, 0.70, 0.40}));
        place(jeep, w, axes({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {end * 1.05, -0.70, 0.40}));
    }
    // Spare on the tail, facing backwards, on a bracket into the tub.
    place(jeep, w, axes({0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {-1.80, 0, 0.92}));
    place(jeep, box(0.12, 0.05, 0.05, CELL), at(-1.70, 0, 0.92));
}

int writeModel(const Solid& s, const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return 0;
    std::fprintf(f, "%d\n", (int)s.points.size());
    for (const P3& p : s.points) std::fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    std::fprintf(f, "%d\n", (int)(s.corners.size() / 3));
    for (size_t t = 0; t < s.corners.size(); t += 3)
        std::fprintf(f, "%d %d %d\n", s.corners[t], s.corners[t + 1], s.corners[t + 2]);
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "-o") != 0) {
        std::fprintf(stderr,
                     "usage: jeep -o FILE.dat\n"
                     "Writes the jeep model (metres; x forward, y left, z up) in the\n"
                     "finlines model format. Size it for the viewer with\n"
                     "  mesh2dat FILE.dat --slot jeep --up z --front -y -o lrover.dat\n");
        return 2;
    }
    Solid jeep;
    body(&jeep);
    windscreen(&jeep);
    steering(&jeep);
    wheels(&jeep);
    if (!writeModel(jeep, argv[2])) {
        std::fprintf(stderr, "jeep: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d vertices, %d triangles\n", argv[2], (int)jeep.points.size(), (int)(jeep.corners.size() / 3));
    return 0;
}

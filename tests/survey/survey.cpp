// survey.cpp - the axes the importer chooses for real meshes from Debian
// packages, against the axes they were labelled with by looking
// (labels.tsv). The meshes are fetched by tools/survey/fetch.sh into a
// cache outside the repository; without them the test is skipped.
//
// A mesh is upright when the chosen up is its labelled up. It is seen from
// a good side when it is upright and, for a "front" mesh (people, heads,
// statues), the chosen front is its front; for a "side" mesh (long animals
// and vehicles), the chosen front is a horizontal axis across its front.
// A three-quarter first view (the camera's azimuth turned towards the
// picture's right, which shows the side up x front as well) would be good
// when the front, or for a "side" mesh a side across it, is one of the two
// sides it shows; it is counted, not used.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/choose_axes.h"
#include "import/import.h"

namespace {

// The numbers reached on each part of the survey; the test fails below them.
struct Reached {
    const char* survey;
    int upright, goodSide;
};
const Reached REACHED[] = {{"first", 36, 20}, {"added", 24, 21}, {"widened", 74, 34}, {"unseen", 99, 35}};

struct Label {
    std::string file, package, up, front, view, survey, kind;
};

std::vector<Label> readLabels() {
    std::vector<Label> labels;
    std::ifstream in(FINLINES_SOURCE_DIR "/tests/survey/labels.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Label l;
        std::getline(fields, l.file, '\t');
        std::getline(fields, l.package, '\t');
        std::getline(fields, l.up, '\t');
        std::getline(fields, l.front, '\t');
        std::getline(fields, l.view, '\t');
        std::getline(fields, l.survey, '\t');
        std::getline(fields, l.kind, '\t');
        labels.push_back(l);
    }
    return labels;
}

// The cache folder fetch.sh filled, or "" with its complaint in `why`.
std::string fetchMeshes(std::string* why) {
    const std::string command = "sh " FINLINES_SOURCE_DIR "/tools/survey/fetch.sh 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (status != 0) {
        *why = out;
        return "";
    }
    return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

// A label's axis against one chosen: "+-x" takes either sign.
bool axisMatches(const std::string& label, Axis chosen) {
    if (label.compare(0, 2, "+-") == 0) return parseAxis(label.c_str() + 2).index() == chosen.index();
    return parseAxis(label.c_str()) == chosen;
}

// Whether `shown` is a good side of a mesh labelled `l`, upright with `up`.
bool goodSide(const Label& l, Axis up, Axis shown) {
    const Axis front = parseAxis(l.front.c_str() + (l.front.compare(0, 2, "+-") == 0 ? 2 : 0));
    if (l.view == "front") return axisMatches(l.front, shown);
    return shown.index() != front.index() && shown.index() != up.index();
}

TEST(Survey, RealMeshesStandUprightAndShowAGoodSide) {
    const std::vector<Label> labels = readLabels();
    ASSERT_GE(labels.size(), 30u) << "tests/survey/labels.tsv";
    std::string why;
    const std::string cache = fetchMeshes(&why);
    if (cache.empty()) GTEST_SKIP() << "the survey's meshes cannot be fetched: " << why;

    struct Count {
        int meshes = 0, upright = 0, withFront = 0, goodSide = 0, tall = 0, tallUpright = 0, threeQuarter = 0;
    };
    std::vector<std::pair<std::string, Count>> parts;  // in the order of the labels
    std::string table;
    for (const Label& l : labels) {
        SCOPED_TRACE(l.file);
        const std::string path = cache + "/" + l.package + "/" + l.file;
        TriMesh mesh;
        ReadNotes notes;
        ASSERT_TRUE(readSceneGuarded(path.c_str(), ImportLimits(), &mesh, &notes, &why)) << path << ": " << why;
        std::string scores;
        for (int axis = 0; axis < 6; axis++) {
            char score[32];
            std::snprintf(score, sizeof score, " %s:%.2f", axisName(axis), restingScore(mesh, axis));
            scores += score;
        }
        {
            char m[64];
            std::snprintf(m, sizeof m, " | mirror x:%.2f y:%.2f z:%.2f", mirrorMismatch(mesh, 0), mirrorMismatch(mesh, 1),
                          mirrorMismatch(mesh, 2));
            scores += m;
            const Bounds box = meshBounds(mesh);
            std::snprintf(m, sizeof m, " | box %.2f %.2f %.2f", box.high.x - box.low.x, box.high.y - box.low.y,
                          box.high.z - box.low.z);
            scores += m;
        }
        if (const char* dump = std::getenv("FINLINES_SURVEY_DUMP")) {
            const Axis trueUp = parseAxis(l.up.c_str() + (l.up.compare(0, 2, "+-") == 0 ? 2 : 0));
            const Axis front = parseAxis(l.front.c_str() + (l.front.compare(0, 2, "+-") == 0 ? 2 : 0));
            const TriMesh framed = inFrame(mesh, trueUp);
            const SideViews v = sideViews(framed);
            const Bounds fb = meshBounds(framed);
            FILE* f = std::fopen(dump, "a");
            std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s", l.file.c_str(), l.up.c_str(), l.view.c_str(), l.survey.c_str(),
                         front.given() ? axisName(toFrame(trueUp, front)) : "-", l.front.c_str());
            for (int k = 0; k < 4; k++) std::fprintf(f, "\t%.4f\t%d", v.depth[k], v.seen[k]);
            std::fprintf(f, "\t%.3f\t%.3f\t%g\t%g\t%g", mirrorMismatch(framed, 0), mirrorMismatch(framed, 1),
                         fb.high.x - fb.low.x, fb.high.y - fb.low.y, fb.high.z - fb.low.z);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
        PrepareOptions o;
        o.chooseFor = path.c_str();
        o.decimate = true;
        PrepareReport done;
        ASSERT_TRUE(prepareMesh(&mesh, o, &done, &why)) << path << ": " << why;

        const bool isUp = axisMatches(l.up, done.up);
        const bool scored = l.front != "none" && l.front != "?";
        const bool good = scored && isUp && goodSide(l, done.up, done.front);
        const bool threeQuarter = good || (scored && isUp && goodSide(l, done.up, axisCross(done.up, done.front)));
        const bool tall = l.kind.find("tall") != std::string::npos;
        size_t at = 0;
        while (at < parts.size() && parts[at].first != l.survey) at++;
        if (at == parts.size()) parts.push_back({l.survey, Count()});
        for (Count* n : {&parts[at].second}) {
            n->meshes++;
            n->upright += isUp;
            n->withFront += scored;
            n->goodSide += good;
            n->tall += tall;
            n->tallUpright += tall && isUp;
            n->threeQuarter += threeQuarter;
        }
        char row[640];
        std::snprintf(row, sizeof row, "  %-28s %-7s up %-3s front %-4s %-5s %-14s | chose up %-2s front %-2s | %s%s%s  %s |%s\n",
                      l.file.substr(l.file.rfind('/') + 1).c_str(), l.survey.c_str(), l.up.c_str(), l.front.c_str(),
                      l.view.c_str(), l.kind.c_str(), axisName(done.up), axisName(done.front),
                      isUp ? "upright" : "LYING", scored ? (good ? ", good side" : ", BAD SIDE") : "",
                      scored && isUp ? (threeQuarter ? ", 3/4 good" : ", 3/4 BAD") : "", done.rule.c_str(), scores.c_str());
        table += row;
    }
    std::printf("%s", table.c_str());
    Count all;
    for (const auto& part : parts) {
        const Count& n = part.second;
        std::printf("%s: %d of %d upright (%d of %d tall), %d of %d with a front seen from a good side; "
                    "a three-quarter view: %d of %d\n",
                    part.first.c_str(), n.upright, n.meshes, n.tallUpright, n.tall, n.goodSide, n.withFront, n.threeQuarter,
                    n.withFront);
        all.meshes += n.meshes, all.upright += n.upright, all.withFront += n.withFront, all.goodSide += n.goodSide;
        all.tall += n.tall, all.tallUpright += n.tallUpright, all.threeQuarter += n.threeQuarter;
        for (const Reached& r : REACHED)
            if (part.first == r.survey) {
                EXPECT_GE(n.upright, r.upright) << r.survey;
                EXPECT_GE(n.goodSide, r.goodSide) << r.survey;
            }
    }
    std::printf("all: %d of %d upright (%d of %d tall), %d of %d with a front seen from a good side; "
                "a three-quarter view: %d of %d\n",
                all.upright, all.meshes, all.tallUpright, all.tall, all.goodSide, all.withFront, all.threeQuarter,
                all.withFront);
}

}  // namespace

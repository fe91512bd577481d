// fin_threads.cpp - see fin_threads.h.
//
// Sections: the shared state, the helpers' loop, running a pass.
#include "render/fin_threads.h"

#include <pthread.h>

#include <chrono>
#include <new>

namespace {

// --- the shared state (one instance, never destroyed: the helpers wait on
// its mutex until the process ends, so no destructor may run under them) ---

enum PassKind { PASS_SILHOUETTE, PASS_EDGE };

struct EdgeChunk {
    int count;  // front-facing triangles of the chunk, in order
    Vec3 quads[FIN_CHUNK][12];
};

union Slot {
    SilhouetteFin silhouette[FIN_CHUNK];  // one per triangle of the chunk
    EdgeChunk edge;
};

// A pass's inputs, set by the calling thread under the lock before it starts.
struct PassInputs {
    PassKind kind = PASS_EDGE;
    const Model* model = nullptr;
    Vec3 eye{}, light{};
    float scaleT = 0.0f, a = 0.0f, b = 0.0f;  // silhouettes: scaleT; edge fins: a, b
    int charcoalMode = 0;
};

struct Shared {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;   // a chunk may be claimed
    pthread_cond_t ready = PTHREAD_COND_INITIALIZER;  // a chunk was computed
    PassInputs pass;
    int chunks = 0;     // of the pass
    int claimed = 0;    // chunks given to a helper so far
    int consumed = 0;   // chunks the calling thread has sent (their slots are free)
    int done[FIN_RING];  // the chunk whose results a slot holds, -1 none
};

alignas(Shared) unsigned char sharedStorage[sizeof(Shared)];
Shared* shared = nullptr;
Slot slots[FIN_RING];
int helpers = 0;
double waited = 0.0;  // seconds the calling thread has waited for a chunk, for the bench

// --- the helpers' loop ---

void computeChunk(const PassInputs& pass, int chunk, Slot* slot) {
    const Model* model = pass.model;
    const int first = chunk * FIN_CHUNK;
    const int end = first + FIN_CHUNK < model->triangleCount ? first + FIN_CHUNK : model->triangleCount;
    if (pass.kind == PASS_SILHOUETTE) {
        for (int t = first; t < end; t += FIN_BATCH)
            computeSilhouetteFins(model, t, end - t < FIN_BATCH ? end - t : FIN_BATCH, &pass.eye, &pass.light,
                                  pass.scaleT, pass.charcoalMode, &slot->silhouette[t - first]);
        return;
    }
    int count = 0;
    for (int t = first; t < end; t += FIN_BATCH)
        count += computeEdgeFinsRange(model, t, end - t < FIN_BATCH ? end - t : FIN_BATCH, &pass.eye, pass.a,
                                      pass.b, &slot->edge.quads[count]);
    slot->edge.count = count;
}

void* helperLoop(void*) {
    Shared& s = *shared;
    pthread_mutex_lock(&s.lock);
    for (;;) {
        // A chunk may be claimed when the pass has one left and its slot has
        // been sent.
        while (!(s.claimed < s.chunks && s.claimed < s.consumed + FIN_RING)) pthread_cond_wait(&s.work, &s.lock);
        const int chunk = s.claimed++;
        const PassInputs pass = s.pass;  // read under the lock
        pthread_mutex_unlock(&s.lock);
        computeChunk(pass, chunk, &slots[chunk % FIN_RING]);
        pthread_mutex_lock(&s.lock);
        s.done[chunk % FIN_RING] = chunk;
        pthread_cond_signal(&s.ready);
    }
    return nullptr;
}

// --- running a pass ---

// Computes the pass set in *shared chunk by chunk on the helpers and hands
// each chunk, in order, to `sendChunk` on the calling thread.
template <typename SendChunk>
void runPass(SendChunk sendChunk) {
    Shared& s = *shared;
    pthread_mutex_lock(&s.lock);
    s.chunks = (s.pass.model->triangleCount + FIN_CHUNK - 1) / FIN_CHUNK;
    s.claimed = 0;
    s.consumed = 0;
    for (int i = 0; i < FIN_RING; i++) s.done[i] = -1;
    pthread_cond_broadcast(&s.work);
    for (int chunk = 0; chunk < s.chunks; chunk++) {
        if (s.done[chunk % FIN_RING] != chunk) {
            const auto start = std::chrono::steady_clock::now();
            while (s.done[chunk % FIN_RING] != chunk) pthread_cond_wait(&s.ready, &s.lock);
            waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        pthread_mutex_unlock(&s.lock);
        sendChunk(chunk, slots[chunk % FIN_RING]);
        pthread_mutex_lock(&s.lock);
        s.done[chunk % FIN_RING] = -1;
        s.consumed = chunk + 1;
        pthread_cond_signal(&s.work);
    }
    s.chunks = 0;  // the helpers wait for the next pass
    pthread_mutex_unlock(&s.lock);
}

}  // namespace

void setFinHelpers(int count) {
    if (count > FIN_HELPERS_MAX) count = FIN_HELPERS_MAX;
    if (count <= 0) {
        // Started threads stay and wait; the passes no longer use them.
        helpers = 0;
        return;
    }
    if (!shared) shared = new (sharedStorage) Shared;
    static int started = 0;
    for (; started < count; started++) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, helperLoop, nullptr) != 0) break;
        pthread_detach(thread);
    }
    helpers = started < count ? started : count;
}

int finHelpers() { return helpers; }

double finHelperWaitSeconds() { return waited; }

void forEachSilhouetteFin(const Model* model, const Vec3* eye, const Vec3* light, float scaleT,
                          int charcoalMode, void (*send)(const SilhouetteFin* fin)) {
    if (helpers == 0) {
        SilhouetteFin fins[FIN_BATCH];
        for (int t = 0; t < model->triangleCount; t += FIN_BATCH) {
            const int count = model->triangleCount - t < FIN_BATCH ? model->triangleCount - t : FIN_BATCH;
            computeSilhouetteFins(model, t, count, eye, light, scaleT, charcoalMode, fins);
            for (int i = 0; i < count; i++) send(&fins[i]);
        }
        return;
    }
    pthread_mutex_lock(&shared->lock);
    shared->pass.kind = PASS_SILHOUETTE;
    shared->pass.model = model;
    shared->pass.eye = *eye;
    shared->pass.light = *light;
    shared->pass.scaleT = scaleT;
    shared->pass.charcoalMode = charcoalMode;
    pthread_mutex_unlock(&shared->lock);
    runPass([&](int chunk, const Slot& slot) {
        const int count = model->triangleCount - chunk * FIN_CHUNK < FIN_CHUNK ? model->triangleCount - chunk * FIN_CHUNK
                                                                               : FIN_CHUNK;
        for (int i = 0; i < count; i++) send(&slot.silhouette[i]);
    });
}

void forEachEdgeFin(const Model* model, const Vec3* eye, float a, float b, void (*send)(const Vec3 quads[12])) {
    if (helpers == 0) {
        Vec3 quads[FIN_BATCH][12];
        for (int t = 0; t < model->triangleCount; t += FIN_BATCH) {
            const int count = model->triangleCount - t < FIN_BATCH ? model->triangleCount - t : FIN_BATCH;
            const int fins = computeEdgeFinsRange(model, t, count, eye, a, b, quads);
            for (int i = 0; i < fins; i++) send(quads[i]);
        }
        return;
    }
    pthread_mutex_lock(&shared->lock);
    shared->pass.kind = PASS_EDGE;
    shared->pass.model = model;
    shared->pass.eye = *eye;
    shared->pass.a = a;
    shared->pass.b = b;
    pthread_mutex_unlock(&shared->lock);
    runPass([&](int, const Slot& slot) {
        for (int i = 0; i < slot.edge.count; i++) send(slot.edge.quads[i]);
    });
}

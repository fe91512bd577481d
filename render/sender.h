// sender.h - how the passes hand their vertices to GL.
//
// A pass's loop calls these instead of glBegin / glVertex3fv / glEnd. With
// viewer.fastSender 0 (the window) each call is that GL call, one at a
// time, exactly as the loops were written. With 1 (the tools) the vertices
// of a pass are collected into client-side vertex arrays of fixed size and
// drawn with glDrawArrays: the same primitives in the same order, so every
// fragment and every depth and stencil test is the same; only the number
// of calls into the driver changes. Nothing is kept between passes.
//
// Pitfalls:
// - The collected vertices are drawn at sendFlush() (or when the arrays
//   are full), not at sendEnd(): call sendFlush() at the end of every loop,
//   before any GL state call that follows it. A state call between
//   sendEnd() and sendFlush() would apply to vertices sent before it.
// - Only GL_TRIANGLES and GL_QUADS batches: SENDER_CAPACITY is a whole
//   number of both, so a full batch ends on a primitive's boundary.
// - Clipping: Mesa's draw module processes the vertices of a draw in
//   stretches whose length follows its own buffer sizes, which differ
//   between immediate mode and one large array. A stretch with one vertex
//   outside the clip volume goes through its clipping pipeline, which
//   computes the window coordinates of all its vertices in other
//   arithmetic (one unit in the last place apart) and cuts quads along the
//   other diagonal (a fin quad is not exactly flat). So the arrays are the
//   same fragments only where nothing is clipped: every pass first calls
//   sendWithin() with how far its vertices reach beyond the model's, and
//   goes out in immediate mode when any of them may lie outside (the model
//   partly out of the window, or across the near plane). A pass that does
//   not call it is sent in immediate mode.
// - A colour inside a block goes through sendColour(): the batch then
//   carries a colour per vertex, and after the draw the last colour sent
//   is made current, as the last glColor of a block stays current.
#pragma once

#include <GL/gl.h>

#include "core/vecmath.h"
#include "mesh/model_store.h"

// Vertices in one glDrawArrays: twelve per quad block of the edge fins,
// eighteen per silhouette fin, three per triangle; a multiple of 12.
constexpr int SENDER_CAPACITY = 12 * 2048;
static_assert(SENDER_CAPACITY % 12 == 0, "a full batch must end on a triangle and a quad");

// Before a pass's loop: every vertex it sends lies within reach +
// reachPerDistance x (its distance from the eye) of the model's vertices.
// Reads the current modelview and projection.
void sendWithin(const Model* model, float reach, float reachPerDistance = 0.0f);

// Whether a pass that calls sendWithin with these would go through the
// arrays (the same test, without changing anything).
int sendsFromArrays(const Model* model, float reach, float reachPerDistance = 0.0f);

void sendBegin(GLenum mode);          // glBegin; GL_TRIANGLES or GL_QUADS
void sendVertex(const Vec3* v);       // glVertex3fv
void sendVertices(const Vec3* v, int count);  // sendVertex of each, in order
void sendColour(const float rgba[4]); // glColor4fv inside a block
void sendEnd();                       // glEnd
void sendFlush();                     // draws what was collected (no-op in immediate mode)

// Vertices drawn from the arrays since the process started (the rest went
// out in immediate mode): how the tests and the bench see which way a
// frame went.
long verticesSentFromArrays();

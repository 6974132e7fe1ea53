// SPDX-License-Identifier: MIT
// The view of a model given on the command line: projection, orbit, zoom, keys, drawing, timing.
#pragma once

// After loadScene, with a model: unitizes it once, sets two-sided lighting, builds its buffers
// (unless PEK_VIEWER_DRAW=immediate asks for pekDraw at every frame), registers the keys and the
// mouse, and prints the one-line help. Needs a current context.
void setUpModelView();

// The start of every redisplay with a model: clear, viewport, a perspective that keeps the
// window's aspect and holds the whole turning model, then the orbit and the model's up axis.
void beginModelFrame();

// The model, from its buffers or with pekDraw.
void drawModel();

// The end of every redisplay with a model. With PEK_VIEWER_FRAMES=N it times N frames after
// the first, prints one line with the frames per second and exits with status 0.
void endModelFrame();

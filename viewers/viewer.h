// SPDX-License-Identifier: MIT
// What both viewers share: the window size, the model, reshape, and the fixed view and light.
#pragma once

#include <vector>

#include "pek/pek.h"

extern int windowWidth;
extern int windowHeight;
extern PEKmodel* model;
extern GLuint drawMode;                  // the render-mode flags of every redisplay
extern char upAxis;                      // 'y' or 'z', from --up: the model's axis that shows as up
extern std::vector<GLuint> diffuseMaps;  // a model's: each material's texture object, 0 for none
extern GLuint skinTexture;               // a model's "skin.raw" texture, 0 for none

// Whether a model was given on the command line (the apple is shown otherwise).
bool modelGiven();

// The GLUT reshape callback: stores the size, prints one line, asks for a redisplay.
void reshape(int width, int height);

// Makes standard output line-buffered, initialises GLUT with the command line and opens the
// 500 x 500 window at (150, 150) in the given display mode; its context is current.
// Without an argument besides GLUT's own the window is "Apple Model". With one, that model is
// read first (a model that cannot be read ends the process with the reader's message and status
// 1, before any window opens), given facet and 90-degree crease-angle vertex normals when it has
// no normals and has triangles (the vertices no triangle uses told in one line, NoticeSummary),
// and the window is titled with its file name; a model with no triangles, lines or points says
// so in one line on standard error, `PROGRAM: "MODEL" has no triangles, lines or points to draw`.
// "--up y|z" before or after the model names its up axis, and needs a model; other arguments, or
// more than one model: a usage line, status 2. "--help" or "-h" anywhere: the usage line on
// standard output, status 0, before GLUT starts or anything is read.
void openWindow(int* argc, char** argv, unsigned int displayMode);

// Start-up state: a white clear colour for the apple, a dark grey one (0.2) for a model; depth test,
// smooth shading, lighting with light 0.
void setUpState();

// The texture and the model after the window and state: without a model argument "skin.raw"
// and "apple.obj" from the working directory, or else from the installed data folder
// (dataFile), drawn smooth, textured and with materials. With
// one that has texture coordinates, its materials' diffuse maps are read (loadDiffuseMaps), and
// the "skin.raw" beside the model, when it is there, is the texture of the materials without
// one; drawMode asks only for what the model has.
void loadScene();

// The start of every redisplay: clear, viewport from the stored size, the cube -1..1 seen
// orthographically along -z, and the identity model view.
void beginFrame();

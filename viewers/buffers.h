// SPDX-License-Identifier: MIT
// The model's triangles uploaded once into buffer objects, drawn per material group.
#pragma once

#include "pek/pek.h"

// Welds the corners of the model's triangles that share a position, normal and texture
// coordinate (those the mode uses) into one vertex, uploads each vertex's position, normal (with
// PEK_SMOOTH) and texture coordinate (with PEK_TEXTURE) side by side into one buffer object and every
// triangle's three vertices, group by group, into another, and points the vertex arrays at them.
// Needs a current context; call once, after the model is unitized.
void buildBuffers(const PEKmodel* model, GLuint mode);

// Draws what buildBuffers uploaded as pekDraw draws the model in immediate mode: each group's
// material (with PEK_MATERIAL), then its triangles.
void drawBuffers(const PEKmodel* model, GLuint mode);

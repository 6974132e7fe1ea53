// The model's triangles expanded once into a buffer object, drawn per material group.
#pragma once

#include "pek/pek.h"

// Copies every corner of the model's triangles, group by group, into one buffer object of
// positions, then normals (with PEK_SMOOTH) and texture coordinates (with PEK_TEXTURE), and
// points the vertex arrays at it. Needs a current context; call once, after the model is unitized.
void buildBuffers(const PEKmodel* model, GLuint mode);

// Draws what buildBuffers uploaded as pekDraw draws the model in immediate mode: each group's
// material (with PEK_MATERIAL), then its triangles.
void drawBuffers(const PEKmodel* model, GLuint mode);

// SPDX-License-Identifier: MIT
// The model's triangles, line segments and points uploaded once into buffer objects, drawn in
// ranges of one material each.
#pragma once

#include <vector>

#include "pek/pek.h"

// Welds the corners of the model's triangles that share a position, normal and texture
// coordinate (those the mode uses) into one vertex, uploads each vertex's position, normal (with
// PEK_SMOOTH), texture coordinate (with PEK_TEXTURE) and colour (with PEK_VERTEX_COLOR, when
// the model has colours) side by side into one buffer object, and into another the triangles'
// vertices, group by group, sorted into ranges of one material (with PEK_MATERIAL) and one
// texture: the opaque ranges first, the translucent ones (opacity below 1) after them; then the
// line segments (with PEK_LINES) and the points (with PEK_POINTS). A range's texture is its
// material's entry in maps (indexed like the materials; 0 for none), else skin, for triangles
// whose every corner has a texture coordinate, with PEK_TEXTURE; 0 for none. Points the vertex
// arrays at the buffers. Needs a current context; call once, after the model is unitized.
void buildBuffers(const PEKmodel* model, GLuint mode, const std::vector<GLuint>& maps, GLuint skin);

// Draws what buildBuffers uploaded: each range's material as pekDraw applies a material (its
// diffuse alpha the material's opacity), its texture bound or texturing off, and the vertex
// colours as the diffuse colour where no texture applies; the opaque ranges, the line segments
// and points unlit, then the translucent ranges blended by their opacity without writing depth,
// each one's back faces before its front faces.
void drawBuffers(const PEKmodel* model);

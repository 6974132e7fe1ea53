// SPDX-License-Identifier: MIT
// The materials' diffuse maps: each image file decoded once and uploaded as a texture object.
#pragma once

#include <string>
#include <vector>

#include "pek/pek.h"

// An image as the texture takes it: RGBA, 4 bytes a pixel, its bottom row first.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Decodes the PNG, JPEG, TGA or BMP file at path into image, flipped so that its first row is
// its bottom one (texture coordinate t = 0, as OBJ files mean it). False, with why in reason
// and image untouched, when the file cannot be opened or decoded. Needs no OpenGL.
bool readImage(const char* path, Image& image, std::string& reason);

// One texture object per distinct diffuse map path of the model's materials, each file read
// once: the texture of each material (0 where it names no diffuse map or its image cannot be
// used), indexed like the materials. A map that cannot be used prints one line on standard
// error, `PROGRAM: cannot read texture "PATH": REASON`, and its material keeps its colour.
// Needs a current context; leaves the last texture it made bound.
std::vector<GLuint> loadDiffuseMaps(const PEKmodel* model, const char* program);

// SPDX-License-Identifier: MIT
// The viewers' texture: the raw skin image and the one texture object made from it.
#pragma once

#include <GL/gl.h>

constexpr int rawImageSize = 256;

extern GLubyte rawImage[rawImageSize][rawImageSize][3];  // [row][column][channel], file order
extern GLuint texName;

// Reads the named raw image into rawImage; false, and rawImage untouched, when it cannot be opened.
bool readRawImageFrom(const char* name);

// Reads "skin.raw" (dataFile) into rawImage; prints a line and exits with status 1 when it cannot
// be opened.
void readRawImage();

// Uploads rawImage as the one bound 2D texture, modulating the lit colour. Needs a current context.
void setUpTexture();

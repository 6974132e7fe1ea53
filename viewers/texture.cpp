// SPDX-License-Identifier: MIT
// The raw texture image loader and texture set-up that both viewers share.
#include "texture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data.h"

// Carries pixels from a file to OpenGL through one static array: a reader fills rawImage, then
// setUpTexture uploads whatever it holds, so the read has to come first.
GLubyte rawImage[rawImageSize][rawImageSize][3];
GLuint texName;

bool readRawImageFrom(const char* name)
{
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        return false;
    // a short file leaves the rest of the image black
    if (std::fread(rawImage, sizeof rawImage, 1, file) != 1) {
    }
    std::fclose(file);
    return true;
}

void readRawImage()
{
    const std::string name = dataFile("skin.raw");
    if (!readRawImageFrom(name.c_str())) {
        std::printf("Unable to open file: %s\n", name.c_str());
        std::exit(1);
    }
}

void setUpTexture()
{
    // Rows are packed without padding, 256 * 3 = 768 bytes each; alignment 1 keeps the upload
    // right even for a row length that 4, the default, does not divide.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texName);
    glBindTexture(GL_TEXTURE_2D, texName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter needs mipmaps; with only level 0 uploaded, the texture would be
    // incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, rawImageSize, rawImageSize, 0, GL_RGB, GL_UNSIGNED_BYTE, rawImage);
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

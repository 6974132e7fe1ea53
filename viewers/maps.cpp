// SPDX-License-Identifier: MIT
// The materials' diffuse maps: the image files decoded by stb_image, each path once, and their
// texture objects.
#include "maps.h"

#include <stb_image.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

bool readImage(const char* path, Image& image, std::string& reason)
{
    // opened here rather than by stb_image, whose reason for a missing file is only "can't fopen"
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    int width, height, channels;
    stbi_set_flip_vertically_on_load(1);
    unsigned char* pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    std::fclose(file);
    if (!pixels) {
        reason = stbi_failure_reason();
        return false;
    }
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels, pixels + 4 * static_cast<size_t>(width) * height);
    stbi_image_free(pixels);
    return true;
}

std::vector<GLuint> loadDiffuseMaps(const PEKmodel* model, const char* program)
{
    std::vector<GLuint> textures(model->materials ? model->nummaterials : 0, 0);
    std::map<std::string, GLuint> loaded;  // by path; 0 for a file that could not be used
    GLint largest = 0;
    for (size_t i = 0; i < textures.size(); ++i) {
        const char* path = model->materials[i].maps[PEK_MAP_KD].path;
        if (!path)
            continue;
        auto [it, fresh] = loaded.try_emplace(path, 0);
        if (fresh) {
            Image image;
            std::string reason;
            if (!largest)
                glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
            bool read = readImage(path, image, reason);
            if (read && (image.width > largest || image.height > largest)) {
                reason = std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " pixels, more than the largest texture, " + std::to_string(largest);
                read = false;
            }
            if (!read) {
                std::fprintf(stderr, "%s: cannot read texture \"%s\": %s\n", program, path, reason.c_str());
            } else {
                glGenTextures(1, &it->second);
                glBindTexture(GL_TEXTURE_2D, it->second);
                // -clamp on asks for the edge texels beyond 0..1 instead of the image repeated
                const GLint wrap = model->materials[i].maps[PEK_MAP_KD].clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                // mipmapped, so that a large image on a small model does not shimmer as it turns
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             image.rgba.data());
            }
        }
        textures[i] = it->second;
    }
    return textures;
}

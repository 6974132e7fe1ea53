// SPDX-License-Identifier: MIT
// stillview with a model whose per-triangle materials, diffuse maps, opacities, vertex colours,
// line segments and points this program fills in itself from the model's files, before the
// viewer sees it: what the viewer draws of them, whatever the reader keeps.
#include <GL/glut.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "texture.h"
#include "view.h"
#include "viewer.h"

namespace {

char* copy(const std::string& s)
{
    char* c = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

template <typename T>
T* array(const std::vector<T>& v)
{
    T* a = static_cast<T*>(std::malloc(v.size() * sizeof(T) + 1));
    std::memcpy(a, v.data(), v.size() * sizeof(T));
    return a;
}

// The statements this program reads itself: usemtl, v with a colour, f (how many triangles), l, p;
// and in the library, map_Kd and d. Indices are positive, as the sample writes them.
void fill(PEKmodel* m)
{
    const std::string path = m->pathname;
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    std::ifstream obj(path);
    std::string line, word, library;
    GLuint material = 0, triangle = 0, vertex = 0;
    std::vector<GLfloat> colors(3, 0.0f);
    std::vector<PEKline> lines;
    std::vector<GLuint> points;
    bool coloured = false;
    while (std::getline(obj, line)) {
        std::istringstream in(line);
        if (!(in >> word))
            continue;
        if (word == "mtllib") {
            in >> library;
        } else if (word == "usemtl") {
            in >> word;
            material = pekFindMaterial(m, word.c_str());
        } else if (word == "v") {
            float x, y, z, rgb[3] = {1, 1, 1};
            in >> x >> y >> z;
            if (in >> rgb[0] >> rgb[1] >> rgb[2])
                coloured = true;
            colors.insert(colors.end(), rgb, rgb + 3);
            ++vertex;
        } else if (word == "f") {
            int corners = 0;
            while (in >> word)
                ++corners;
            for (int k = 2; k < corners && triangle < m->numtriangles; ++k)
                m->triangles[triangle++].material = material;
        } else if (word == "l") {
            GLuint previous = 0, v;
            while (in >> v) {
                if (previous)
                    lines.push_back({{previous, v}, {0, 0}});
                previous = v;
            }
        } else if (word == "p") {
            GLuint v;
            while (in >> v)
                points.push_back(v);
        }
    }
    if (coloured && vertex == m->numvertices)
        m->colors = array(colors);
    if (!lines.empty()) {
        m->numlines = static_cast<GLuint>(lines.size());
        m->lines = array(lines);
    }
    if (!points.empty()) {
        m->numpoints = static_cast<GLuint>(points.size());
        m->points = array(points);
    }
    std::ifstream mtl(dir + library);
    PEKmaterial* current = nullptr;
    while (std::getline(mtl, line)) {
        std::istringstream in(line);
        if (!(in >> word))
            continue;
        if (word == "newmtl") {
            in >> word;
            current = &m->materials[pekFindMaterial(m, word.c_str())];
        } else if (current && word == "map_Kd") {
            in >> word;
            current->maps[PEK_MAP_KD].name = copy(word);
            current->maps[PEK_MAP_KD].path = copy(dir + word);
        } else if (current && word == "d") {
            in >> current->opacity;
        }
    }
}

void display()
{
    beginModelFrame();
    drawModel();
    glFlush();
    endModelFrame();
}

}  // namespace

int main(int argc, char** argv)
{
    openWindow(&argc, argv, GLUT_RGB | GLUT_SINGLE | GLUT_DEPTH);
    if (!modelGiven())
        return 2;
    fill(model);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    setUpState();
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    loadScene();
    setUpModelView();
    glutMainLoop();
    return 0;
}

// SPDX-License-Identifier: MIT
// The state, reshape callback, start-up and fixed view and light that both viewers share.
#include "viewer.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data.h"
#include "maps.h"
#include "notices.h"
#include "texture.h"

int windowWidth;
int windowHeight;
PEKmodel* model;
GLuint drawMode = PEK_SMOOTH | PEK_TEXTURE | PEK_MATERIAL;
char upAxis = 'y';
std::vector<GLuint> diffuseMaps;
GLuint skinTexture;

namespace {

const char* modelPath;  // the model argument, or null for the apple
const char* programName;

// The part of path after its last '/'.
const char* fileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A model given loads without the libraries it cannot have and past the statements the reader
// does not know, each with its warning: a model to look at is worth showing with what it has.
void loadModelArgument()
{
    PEKloadoptions options{};
    options.size = sizeof options;
    options.flags = PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS;
    char error[1024];
    model = pekLoadOBJWith(modelPath, &options, error, sizeof error);
    if (!model) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
    // an empty window and silence would look like a viewer that failed
    if (model->numtriangles == 0 && model->numlines == 0 && model->numpoints == 0)
        std::fprintf(stderr, "%s: \"%s\" has no triangles, lines or points to draw\n", programName, modelPath);
    // without normals the lit model would be one flat silhouette; lines and points are unlit
    if (!model->normals && model->numtriangles > 0) {
        // the vertices of lines and points alone, a line each, would bury everything else said
        NoticeSummary summary;
        pekFacetNormals(model);
        pekVertexNormals(model, 90.0f);
    }
}

void printUsage(std::FILE* stream, const char* program)
{
    std::fprintf(stream, "usage: %s [--up y|z] [MODEL.obj]\n", fileName(program));
}

[[noreturn]] void usage(const char* program)
{
    printUsage(stderr, program);
    std::exit(2);
}

// Asked before GLUT starts, so that it is answered without a display.
void answerHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout, argv[0]);
            std::exit(0);
        }
}

// Takes the model's path and --up from GLUT's leftovers; anything else is a usage error.
void readArguments(int argc, char** argv)
{
    bool upGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--up") == 0) {
            if (i + 1 == argc || (std::strcmp(argv[i + 1], "y") != 0 && std::strcmp(argv[i + 1], "z") != 0))
                usage(argv[0]);
            upAxis = argv[++i][0];
            upGiven = true;
        } else if (argv[i][0] == '-' || modelPath) {
            usage(argv[0]);
        } else {
            modelPath = argv[i];
        }
    }
    // the apple keeps its one fixed view
    if (upGiven && !modelPath)
        usage(argv[0]);
}

}  // namespace

bool modelGiven()
{
    return modelPath != nullptr;
}

void reshape(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    std::printf("We got a \"reshape(%d, %d)\" event\n", width, height);
    glutPostRedisplay();
}

void openWindow(int* argc, char** argv, unsigned int displayMode)
{
    // each console line reaches a pipe or log when it happens, even if a signal ends the program
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    answerHelp(*argc, argv);
    glutInit(argc, argv);
    programName = fileName(argv[0]);
    readArguments(*argc, argv);
    if (modelPath)
        loadModelArgument();
    glutInitDisplayMode(displayMode);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(150, 150);
    glutCreateWindow(modelPath ? fileName(modelPath) : "Apple Model");
}

void setUpState()
{
    // A model may be white and show the back of a wall first (a room, a Cornell box), which on
    // white would be nothing at all; a dark grey shows it, as model viewers' backgrounds do.
    if (modelPath)
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    else
        glClearColor(1.0, 1.0, 1.0, 1.0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);  // OpenGL's own light 0: white, from the viewer
}

void loadScene()
{
    if (!modelPath) {
        readRawImage();
        setUpTexture();
        model = pekReadOBJ(dataFile("apple.obj").c_str());
        return;
    }
    bool textured = false;
    if (model->texcoords) {
        // the maps first, so that the skin texture, when there is one, stays bound for pekDraw
        diffuseMaps = loadDiffuseMaps(model, programName);
        for (GLuint map : diffuseMaps)
            textured = textured || map;
        std::string skin = std::string(modelPath, fileName(modelPath) - modelPath) + "skin.raw";
        if (readRawImageFrom(skin.c_str())) {
            setUpTexture();
            skinTexture = texName;
            textured = true;
        }
    }
    drawMode = (model->normals ? PEK_SMOOTH : 0) | (textured ? PEK_TEXTURE : 0) |
               (model->materials ? PEK_MATERIAL : 0) | (model->colors ? PEK_VERTEX_COLOR : 0) |
               (model->lines ? PEK_LINES : 0) | (model->points ? PEK_POINTS : 0);
}

void beginFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The state, reshape callback and fixed view and light that both viewers share.
#include "viewer.h"

#include <GL/glut.h>

#include <cstdio>

int windowWidth;
int windowHeight;
PEKmodel* model;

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
    glutInit(argc, argv);
    glutInitDisplayMode(displayMode);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(150, 150);
    glutCreateWindow("Apple Model");
}

void setUpState()
{
    glClearColor(1.0, 1.0, 1.0, 1.0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);  // OpenGL's own light 0: white, from the viewer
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

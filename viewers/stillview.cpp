// stillview: the lit, textured apple in a single-buffered GLUT window, drawn at every redisplay.
#include <GL/glut.h>

#include <cstdio>

#include "pek/pek.h"
#include "texture.h"

int windowWidth;
int windowHeight;
PEKmodel* model;

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    pekUnitize(model);
    pekDraw(model, PEK_SMOOTH | PEK_TEXTURE | PEK_MATERIAL);
    glFlush();
}

void reshape(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    std::printf("We got a \"reshape(%d, %d)\" event\n", width, height);
    glutPostRedisplay();
}

int main(int argc, char** argv)
{
    // each console line reaches a pipe or log when it happens, even if a signal ends the program
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_SINGLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(150, 150);
    glutCreateWindow("Apple Model");
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glClearColor(1.0, 1.0, 1.0, 1.0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    readRawImage();
    setUpTexture();
    model = pekReadOBJ("apple.obj");
    glutMainLoop();
    return 0;
}

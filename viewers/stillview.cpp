// stillview: the lit, textured apple in a single-buffered GLUT window, drawn at every redisplay.
#include <GL/glut.h>

#include <cstdio>

#include "texture.h"
#include "viewer.h"

void display()
{
    beginFrame();
    pekUnitize(model);
    pekDraw(model, PEK_SMOOTH | PEK_TEXTURE | PEK_MATERIAL);
    glFlush();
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
    setUpState();
    // highlights added after texturing, so the texture does not tint them
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    readRawImage();
    setUpTexture();
    model = pekReadOBJ("apple.obj");
    glutMainLoop();
    return 0;
}

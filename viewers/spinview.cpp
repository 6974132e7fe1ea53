// spinview: the apple turning 5 degrees about (0, 1, 1) at every idle call, double-buffered.
#include <GL/glut.h>

#include <cstdio>

#include "texture.h"
#include "viewer.h"

float animationAngle = 0.0f;

void display()
{
    beginFrame();
    pekUnitize(model);
    glPushMatrix();
    glRotatef(animationAngle, 0.0, 1.0, 1.0);
    pekDraw(model, PEK_SMOOTH | PEK_TEXTURE | PEK_MATERIAL);
    glPopMatrix();
    glutSwapBuffers();
}

void idle()
{
    // never wrapped into 0..360: the angle grows for as long as the program runs
    animationAngle += 5.0f;
    glutPostRedisplay();
}

int main(int argc, char** argv)
{
    // each console line reaches a pipe or log when it happens, even if a signal ends the program
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(150, 150);
    glutCreateWindow("Apple Model");
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(idle);
    setUpState();
    readRawImage();
    setUpTexture();
    model = pekReadOBJ("apple.obj");
    glutMainLoop();
    return 0;
}

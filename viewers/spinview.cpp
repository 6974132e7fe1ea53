// SPDX-License-Identifier: MIT
// spinview: the apple, or the model given, turning 5 degrees about (0, 1, 1) at every idle call, double-buffered.
#include <GL/glut.h>

#include "texture.h"
#include "view.h"
#include "viewer.h"

float animationAngle = 0.0f;

void display()
{
    if (modelGiven()) {
        beginModelFrame();
        glRotatef(animationAngle, 0.0, 1.0, 1.0);
        drawModel();
        glutSwapBuffers();
        endModelFrame();
        return;
    }
    beginFrame();
    pekUnitize(model);
    glPushMatrix();
    glRotatef(animationAngle, 0.0, 1.0, 1.0);
    pekDraw(model, drawMode);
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
    openWindow(&argc, argv, GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(idle);
    setUpState();
    loadScene();
    if (modelGiven())
        setUpModelView();
    glutMainLoop();
    return 0;
}

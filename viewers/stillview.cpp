// SPDX-License-Identifier: MIT
// stillview: the lit apple, or the model given, in a single-buffered GLUT window, drawn at every redisplay.
#include <GL/glut.h>

#include "texture.h"
#include "view.h"
#include "viewer.h"

void display()
{
    if (modelGiven()) {
        beginModelFrame();
        drawModel();
        glFlush();
        endModelFrame();
        return;
    }
    beginFrame();
    pekUnitize(model);
    pekDraw(model, drawMode);
    glFlush();
}

int main(int argc, char** argv)
{
    openWindow(&argc, argv, GLUT_RGB | GLUT_SINGLE | GLUT_DEPTH);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    setUpState();
    // highlights added after texturing, so the texture does not tint them
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    loadScene();
    if (modelGiven())
        setUpModelView();
    glutMainLoop();
    return 0;
}

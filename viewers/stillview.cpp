// stillview: the lit, textured apple in a single-buffered GLUT window, drawn at every redisplay.
#include <GL/glut.h>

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
    openWindow(&argc, argv, GLUT_RGB | GLUT_SINGLE | GLUT_DEPTH);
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

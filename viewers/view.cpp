// SPDX-License-Identifier: MIT
// The view of a model given: a perspective that never clips the turning model, mouse orbit and
// zoom, the keys, the buffered drawing and the frame-rate timing.
#include "view.h"

#include <GL/glut.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers.h"
#include "viewer.h"

namespace {

// Half the view's angle across the window's narrower side.
const double halfAngle = 15.0 * M_PI / 180.0;
// The sphere the view holds, about the origin, and the eye's distance from the origin at which it
// just fills the narrower side: set once the model is unitized.
double radius = 1.0, distance = 1.0;

// The unitized model lies in the cube -1..1, so within sqrt(3) of the origin, and any turn about
// the origin keeps it within its own farthest vertex's distance; the view holds a sphere a tenth
// larger than that, so that nothing reaches the window's edges or the near and far planes.
void fitView()
{
    double farthest = 0.0;
    for (GLuint i = 1; i <= model->numvertices; ++i) {
        const GLfloat* v = model->vertices + 3 * static_cast<size_t>(i);
        farthest = std::fmax(farthest, std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
    }
    // a model that is one point, or none, gets the unit sphere
    radius = 1.1 * (farthest > 0.0 ? farthest : 1.0);
    distance = radius / std::sin(halfAngle);
}

bool buffered = true;
bool wireframe = false;
float yaw = 0.0f, pitch = 0.0f;  // the orbit, in degrees about the eye's y and x axes
float zoom = 1.0f;               // how much larger than the fitted view the model shows
int dragX, dragY;
bool dragging = false;

long framesToTime = 0;  // from PEK_VIEWER_FRAMES; 0 when not timing
long framesDrawn = 0;
std::chrono::steady_clock::time_point timingStart;

void keyboard(unsigned char key, int, int)
{
    switch (key) {
    case 'q':
    case 27:  // Esc
        std::exit(0);
    case 'r':
        yaw = pitch = 0.0f;
        zoom = 1.0f;
        break;
    case 'w':
        wireframe = !wireframe;
        glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
        break;
    default: return;
    }
    glutPostRedisplay();
}

void mouse(int button, int state, int x, int y)
{
    if (button == GLUT_LEFT_BUTTON) {
        dragging = state == GLUT_DOWN;
        dragX = x;
        dragY = y;
        return;
    }
    // freeglut reports the wheel as buttons 3 (away from the user) and 4 (towards)
    if ((button == 3 || button == 4) && state == GLUT_DOWN) {
        zoom *= button == 3 ? 1.1f : 1.0f / 1.1f;
        zoom = zoom < 0.1f ? 0.1f : zoom > 20.0f ? 20.0f : zoom;
        glutPostRedisplay();
    }
}

void motion(int x, int y)
{
    if (!dragging)
        return;
    // half a degree a pixel: a drag across the default window turns the model most of a turn
    yaw += 0.5f * static_cast<float>(x - dragX);
    pitch += 0.5f * static_cast<float>(y - dragY);
    dragX = x;
    dragY = y;
    glutPostRedisplay();
}

long framesFromEnvironment()
{
    const char* text = std::getenv("PEK_VIEWER_FRAMES");
    return text ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

void setUpModelView()
{
    // the view is fixed once the model is: unitizing it at every frame would cost a big model's time
    pekUnitize(model);
    fitView();
    // open models and scans show their inner faces; lit from behind they would be black
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const char* draw = std::getenv("PEK_VIEWER_DRAW");
    buffered = !(draw && std::strcmp(draw, "immediate") == 0);
    if (buffered)
        buildBuffers(model, drawMode, diffuseMaps, skinTexture);
    framesToTime = framesFromEnvironment();
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    std::printf("keys: q or Esc quits, r resets the view, w toggles wireframe; "
                "mouse: drag with the left button orbits, the wheel zooms\n");
}

void beginModelFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // the narrower side spans halfAngle each way, the wider one as much more as the window is wide
    const double near = distance - radius, far = distance + radius;
    const double aspect = windowHeight > 0 ? double(windowWidth) / windowHeight : 1.0;
    double halfWidth = near * std::tan(halfAngle) / zoom, halfHeight = halfWidth;
    if (aspect >= 1.0)
        halfWidth *= aspect;
    else
        halfHeight /= aspect;
    glFrustum(-halfWidth, halfWidth, -halfHeight, halfHeight, near, far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.0, 0.0, -distance);
    glRotatef(pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(yaw, 0.0f, 1.0f, 0.0f);
    // a z-up model (a scan) stood up: its +z to the screen's up, its -y front towards the eye
    if (upAxis == 'z')
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
}

void drawModel()
{
    if (buffered)
        drawBuffers(model);
    else
        pekDraw(model, drawMode);
}

void endModelFrame()
{
    if (framesToTime <= 0)
        return;
    // every frame finished before the clock is read, so that it times drawing, not queueing
    glFinish();
    if (framesDrawn++ == 0) {
        timingStart = std::chrono::steady_clock::now();  // after the first frame, which uploads
    } else if (framesDrawn > framesToTime) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - timingStart).count();
        std::printf("%ld frames in %.3f s: %.2f frames/s (%s)\n", framesToTime, seconds, framesToTime / seconds,
                    buffered ? "buffers" : "immediate");
        std::exit(0);
    }
    glutPostRedisplay();
}

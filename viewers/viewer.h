// What both viewers share: the window size, the model, reshape, and the fixed view and light.
#pragma once

#include "pek/pek.h"

extern int windowWidth;
extern int windowHeight;
extern PEKmodel* model;

// The GLUT reshape callback: stores the size, prints one line, asks for a redisplay.
void reshape(int width, int height);

// Makes standard output line-buffered, initialises GLUT with the command line and opens the
// 500 x 500 window "Apple Model" at (150, 150) in the given display mode; its context is current.
void openWindow(int* argc, char** argv, unsigned int displayMode);

// Start-up state: white clear colour, depth test, smooth shading, lighting with light 0.
void setUpState();

// The start of every redisplay: clear, viewport from the stored size, the cube -1..1 seen
// orthographically along -z, and the identity model view.
void beginFrame();

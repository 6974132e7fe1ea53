/* SPDX-License-Identifier: MIT */
/* A C program that uses pek as an installed package: loads a model, computes normals, reports. */
#include <stdio.h>

#include <pek/pek.h>

int main(int argc, char** argv)
{
    char error[256];
    PEKmodel* model;
    if (argc < 2) {
        fprintf(stderr, "usage: consumer MODEL.obj [MISSING.obj]\n");
        return 2;
    }
    /* a failed load goes through the library's C++ exceptions inside, so the runtime must be there */
    if (argc > 2 && !pekLoadOBJ(argv[2], error, sizeof error))
        printf("%s\n", error);
    model = pekLoadOBJ(argv[1], error, sizeof error);
    if (!model) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }
    pekFacetNormals(model);
    pekVertexNormals(model, 90.0f);
    printf("%u vertices, %u triangles, %u normals, version %d\n", model->numvertices, model->numtriangles,
           model->numnormals, PEK_VERSION);
#ifndef PEK_NO_GL
    if (argc > 3)
        pekDraw(model, PEK_SMOOTH); /* never run: only links the drawing, and with it libGL */
#endif
    pekDelete(model);
    return 0;
}

/* SPDX-License-Identifier: MIT */
/* pek: the public interface of the OBJ model library (records, render-mode flags, operations). */
#ifndef PEK_H
#define PEK_H

/* The one place the version is set; the build reads it from here. */
#define PEK_VERSION_MAJOR 2
#define PEK_VERSION_MINOR 0
#define PEK_VERSION_PATCH 0
#define PEK_VERSION (PEK_VERSION_MAJOR * 10000 + PEK_VERSION_MINOR * 100 + PEK_VERSION_PATCH)

#include <stddef.h>

/* The GL scalar types the records use. With PEK_NO_GL defined before this header (the reader's
 * package, pek::reader or pkg-config's pek-reader, defines it), no GL header is included and
 * pekDraw is not declared: reading and geometry need no OpenGL. A GL loader's header (glew, glad,
 * epoxy) included before this one has declared the types already; include it first. */
#ifndef __gl_h_
#ifdef PEK_NO_GL
typedef unsigned int GLuint; /* as GL declares them */
typedef int GLint;
typedef float GLfloat;
typedef unsigned char GLboolean;
typedef unsigned char GLubyte;
#else
#include <GL/gl.h>
#endif
#endif

/* Marks the functions a shared build of the library exports; everything else stays hidden. */
#if defined(__GNUC__) || defined(__clang__)
#define PEK_API __attribute__((visibility("default")))
#else
#define PEK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Records.
 *
 * The float arrays (vertices, normals, texcoords, facetnorms) are 1-based: a count of n means
 * entries 1 to n are valid, and the array has n + 1 slots. Slot 0 holds no entry; the library
 * keeps it zero, so an index of 0 reads as nothing. Entry i of an array with k floats per entry
 * occupies floats k*i to k*i + k - 1. The triangle array, the material table and each group's
 * list of triangle positions are 0-based. All arrays and strings reachable from a model are
 * owned by it and allocated with malloc/calloc, so a C caller may replace one with free. */

/* The texture maps a material may name: the index of each in PEKmaterial's maps. */
enum {
    PEK_MAP_KA,   /* map_Ka: ambient colour */
    PEK_MAP_KD,   /* map_Kd: diffuse colour */
    PEK_MAP_KS,   /* map_Ks: specular colour */
    PEK_MAP_NS,   /* map_Ns: specular exponent */
    PEK_MAP_D,    /* map_d: opacity */
    PEK_MAP_KE,   /* map_Ke: emission */
    PEK_MAP_BUMP, /* bump, map_Bump, map_bump */
    PEK_MAP_DISP, /* disp: displacement */
    PEK_MAP_REFL, /* refl: reflection */
    PEK_MAP_NORM, /* norm: normal map */
    PEK_MAP_PR,   /* map_Pr: roughness */
    PEK_MAP_PM,   /* map_Pm: metallic */
    PEK_MAP_PS,   /* map_Ps: sheen */
    PEK_MAP_COUNT
};

/* A texture map a material names, with the options written before its file name. Its path is
 * where the file is, as libraries written on other machines name it ("C:\Users\me\wood.png",
 * "/home/me/wood.png"): the name itself when it is absolute (it begins with '/', or with a drive
 * letter and ":\" or ":/") and a file is there; else the name beside the library, each '\' read as
 * '/', when a file is there; else the name's last part (after its last '/' or '\') beside the
 * library, when a file is there; else the name beside the library, an absolute name as it stands.
 * A directory is no file. Looked for once a map statement as the load reads the library; from
 * memory nothing is looked for, and the path is the last of these. */
typedef struct PEKtexture {
    char* name;             /* the file name as written; null when the material names no such map */
    char* path;             /* where the file is, as noted above; null with name, or when PEK_LOAD_CONFINE refused it */
    GLfloat offset[3];      /* -o u v w; 0 0 0 */
    GLfloat scale[3];       /* -s u v w; 1 1 1 */
    GLfloat turbulence[3];  /* -t u v w; 0 0 0 */
    GLfloat bumpmultiplier; /* -bm; 1 */
    GLfloat base, gain;     /* -mm base gain; 0 1 */
    GLfloat boost;          /* -boost; 0 */
    GLuint resolution;      /* -texres; 0 when not given */
    GLboolean clamp;        /* -clamp on|off; off */
    GLboolean blendu, blendv; /* -blendu, -blendv on|off; on */
    char channel;             /* -imfchan r, g, b, m, l or z; 0 when not given */
    char* type;               /* -type sphere, cube_top, ...; null when not given */
} PEKtexture;

typedef struct PEKmaterial {
    char* name;           /* material name; entry 0 is "default" */
    GLfloat diffuse[4];   /* diffuse colour, RGBA */
    GLfloat ambient[4];   /* ambient colour, RGBA */
    GLfloat specular[4];  /* specular colour, RGBA */
    GLfloat emmissive[4]; /* emissive colour, RGBA, from Ke */
    GLfloat shininess;    /* specular exponent, 0..128 scale (not clamped) */

    GLfloat opacity;                /* d, before or after a Tr; else 1 - Tr; 1 */
    GLfloat ior;                    /* Ni, the index of refraction; 1 */
    GLfloat transmission[3];        /* Tf or Kt, the transmission filter; 1 1 1 */
    GLint illum;                    /* illum, the illumination model; -1 when not given */
    GLfloat roughness;              /* Pr; 0 */
    GLfloat metallic;               /* Pm; 0 */
    GLfloat sheen;                  /* Ps; 0 */
    GLfloat clearcoat;              /* Pc; 0 */
    GLfloat clearcoatroughness;     /* Pcr; 0 */
    GLfloat anisotropy;             /* aniso; 0 */
    GLfloat anisotropyrotation;     /* anisor; 0 */
    PEKtexture maps[PEK_MAP_COUNT]; /* indexed by PEK_MAP_KA ... */
} PEKmaterial;

typedef struct PEKtriangle {
    GLuint vindices[3]; /* 1-based indices into vertices, one per corner */
    GLuint nindices[3]; /* 1-based indices into normals; 0 where the face gave none */
    GLuint tindices[3]; /* 1-based indices into texcoords; 0 where the face gave none */
    GLuint findex;      /* 1-based index into facetnorms; 0 until pekFacetNormals */
    GLuint material;    /* 0-based index into materials: the one in use when its face was read */
    GLuint smoothing;   /* smoothing group of its face (s N); 0 for none (s off, s 0, or no s) */
} PEKtriangle;

/* An object (o NAME): the triangles of the faces read from its statement to the next one. Its
 * name is the line from the first word after o, without the blanks before that word and without
 * the line's end, the blanks after the name kept: "o Cube" names "Cube" (a group's name keeps the
 * blank, "g skin" naming " skin"); an o without a word names "". */
typedef struct PEKobject {
    char* name;           /* the object's name, as above */
    GLuint firsttriangle; /* 0-based position in the model's triangles of its first triangle */
    GLuint numtriangles;  /* number of triangles, consecutive from firsttriangle */
} PEKobject;

/* A segment of a polyline (l): two corners, each a vertex and a texture coordinate. */
typedef struct PEKline {
    GLuint vindices[2]; /* 1-based indices into vertices */
    GLuint tindices[2]; /* 1-based indices into texcoords; 0 where the line gave none */
} PEKline;

typedef struct PEKgroup {
    char* name;            /* group name, compared exactly */
    GLuint numtriangles;   /* number of entries in triangles */
    GLuint* triangles;     /* 0-based positions in the model's triangles, file order */
    GLuint material;       /* 0-based index into the model's materials */
    struct PEKgroup* next; /* next group, null at the end */
} PEKgroup;

typedef struct PEKmodel {
    char* pathname;   /* the file name the model was read from */
    char* mtllibname; /* the last mtllib statement's second word (its first when alone), or null */

    GLuint numvertices; /* number of vertex positions */
    GLfloat* vertices;  /* 1-based, 3 floats each; always allocated */

    GLuint numnormals; /* number of vertex normals */
    GLfloat* normals;  /* 1-based, 3 floats each; null when there are none */

    GLuint numtexcoords; /* number of texture coordinates */
    GLfloat* texcoords;  /* 1-based, 2 floats each; null when there are none */

    GLuint numfacetnorms; /* number of facet normals; 0 until pekFacetNormals */
    GLfloat* facetnorms;  /* 1-based, 3 floats each; null until pekFacetNormals */

    GLuint numtriangles;    /* number of triangles */
    PEKtriangle* triangles; /* 0-based, file order */

    GLuint nummaterials;    /* number of materials including "default"; 0 without a library */
    PEKmaterial* materials; /* 0-based; null without a library */

    GLuint numgroups; /* number of groups including "default" */
    PEKgroup* groups; /* most recently created group first; "default" last */

    GLfloat position[3]; /* (0, 0, 0); kept for callers, unused by the library */

    GLfloat* colors; /* vertex colours, 1-based like vertices, 3 floats each (1, 1, 1 for a vertex
                        written without one); null when no v line gives one */

    GLuint numobjects;  /* number of objects */
    PEKobject* objects; /* 0-based, file order; null when there are none */

    GLuint numlines; /* number of line segments */
    PEKline* lines;  /* 0-based, file order; null when there are none */

    GLuint numpoints; /* number of points */
    GLuint* points;   /* 1-based indices into vertices, file order; null when there are none */
} PEKmodel;

/* Render-mode flags, combined with bitwise or. */
#define PEK_NONE (0u)              /* positions only */
#define PEK_FLAT (1u << 0)         /* one facet normal per triangle */
#define PEK_SMOOTH (1u << 1)       /* one vertex normal per corner */
#define PEK_TEXTURE (1u << 2)      /* one texture coordinate per corner */
#define PEK_COLOR (1u << 3)        /* colour-material tracking from each group's diffuse colour */
#define PEK_MATERIAL (1u << 4)     /* OpenGL material of both faces from each triangle's material */
#define PEK_LINES (1u << 5)        /* the line segments too */
#define PEK_POINTS (1u << 6)       /* the points too */
#define PEK_VERTEX_COLOR (1u << 7) /* each corner's vertex colour, where the model has colours */

/* What each function prints, when it ends the process, and which calls may run at once.
 *
 * Messages go to the process's standard streams (or to a message function, pekSetMessageFunc),
 * one line each, beginning with the name of the function that issues it. No function ends the process but those that
 * say so below; a failed precondition ends it as a failed assertion does (its expression, under the name "pek").
 * Threads: the readers may run at once on any threads, each load on its own model (a load may
 * use several of the library's worker threads, its work on them done before it returns; they
 * sleep between loads, are joined when the library is unloaded, and a forked child starts its
 * own, none of them while loads run on one thread); pekSetThreads may be called at
 * any time. The other functions may run at once on different models, and on one model only while
 * no call changes it (pekDelete, pekAddGroup and every function that writes its arrays change it);
 * pekDraw runs on the thread whose OpenGL context is current. */

/* Messages. */

/* The kinds of message a message function receives. */
#define PEK_MESSAGE_WARNING 1 /* a notice or warning: the call goes on */
#define PEK_MESSAGE_FAILURE 2 /* a failure: the call fails, or the process ends after it */

/* Receives each message the library would print: its kind, and its text as printed, without the
 * newline (valid during the call only). It may be called from any thread that calls the library,
 * and from several at once. */
typedef void (*PEKmessagefunc)(void* context, int kind, const char* text);

/* Sends every message of the process to func, called with context, in place of the standard
 * streams; pekSetMessageFunc(NULL, NULL) sends them to the streams again, word for word as
 * before. A call that ends the process still ends it after its failure's message. May be called
 * at any time, also while other threads call the library: a message goes to the function set
 * when it is issued. Prints nothing. */
PEK_API void pekSetMessageFunc(PEKmessagefunc func, void* context);

/* Reading and lifecycle. */

/* Reads an OBJ file and the material libraries it names; the caller owns the model. An mtllib
 * statement names a library by each word, read in order, or by its whole line (blanks inside
 * kept) where a file of that name is beside the model, as exporters write a name with blanks.
 * Prints on standard output a line for each material name the library lacks. On failure prints
 * one line (on standard error; the unknown-token message of the OBJ format on standard output)
 * and ends the process with exit status 1. Never returns null. */
PEK_API PEKmodel* pekReadOBJ(const char* filename);

/* Reads an OBJ file like pekReadOBJ but never ends the process and prints no failure.
 * Returns null on failure, with the one-line message (no newline) copied into error
 * (truncated to errorsize bytes; error may be null when errorsize is 0). Prints the missing
 * material lines as pekReadOBJ does. */
PEK_API PEKmodel* pekLoadOBJ(const char* filename, char* error, size_t errorsize);

/* Supplies the material library at path (the model's directory, as the name given to
 * pekLoadOBJFromMemory has it, followed by the library's name) for a load from memory: sets *data
 * and *size to its bytes, which must stay valid until the load returns, and returns nonzero; returns
 * 0 when there is no such library, which fails the load as a missing file does. Asked once a load
 * for each path. For an mtllib statement of several words it is asked for the whole line first
 * (the name of a library with blanks in it), and for each word only when it returns 0 for that. */
typedef int (*PEKlibraryfunc)(void* context, const char* path, const char** data, size_t* size);

/* Reads an OBJ model from size bytes at data like pekLoadOBJ reads a file named name: the same
 * model and the same messages. Material libraries come from libraries (called with context), or
 * are missing when it is null. Returns null on failure, with the message copied into error.
 * Preconditions: name is not null; data is not null unless size is 0. */
PEK_API PEKmodel* pekLoadOBJFromMemory(const char* name, const void* data, size_t size, PEKlibraryfunc libraries,
                                       void* context, char* error, size_t errorsize);

/* Load options: what pekLoadOBJWith and pekLoadOBJFromMemoryWith do beyond pekLoadOBJ. */
#define PEK_LOAD_MISSING_LIBRARY_WARNS (1u << 0)   /* a missing, unreadable or refused material library is a warning */
#define PEK_LOAD_UNKNOWN_STATEMENT_WARNS (1u << 1) /* an unknown statement (vw) is skipped with a warning */
#define PEK_LOAD_CONFINE (1u << 2) /* material libraries and texture maps only inside the model's folder */

/* Receives the share of the model's file read so far, from 0 to 1: now and then (a block at a
 * time, not a statement), on the thread that called the load, with shares that only grow, and
 * last with 1 when the file has been read. Returning nonzero cancels the load. */
typedef int (*PEKprogressfunc)(void* context, float share);

/* How one load reads. Set size to sizeof(PEKloadoptions) and the rest to 0 for today's
 * behaviour: `PEKloadoptions o = {.size = sizeof o};` in C, `PEKloadoptions o{}; o.size = sizeof o;`
 * in C++, which -Wextra accepts where {sizeof o} warns of the fields left out; the fields a later
 * version adds go at the end, and those beyond size take their defaults, so a caller built against
 * this header keeps working.
 *
 * The flags:
 * - PEK_LOAD_MISSING_LIBRARY_WARNS: a material library that cannot be opened or read, or that
 *   PEK_LOAD_CONFINE refuses, is a warning, not a failure: the model loads with the materials of
 *   the other libraries, and a usemtl of a material it would have given finds material 0 and
 *   prints its missing-material line, as for any name the table lacks. A library that opens
 *   and is not valid (a name too long, too many materials, changed while read) still fails.
 * - PEK_LOAD_UNKNOWN_STATEMENT_WARNS: a statement the reader does not know and cannot pass
 *   over (a v-keyword of no element, such as vw) is skipped, not a failure; the load prints one
 *   line for all it skipped. Statements the reader always passes over (vp, cstype) stay silent.
 * - PEK_LOAD_CONFINE: a material library or a texture map is taken only from inside the model's
 *   folder (the directory part of its name; the current directory for a bare name). A name that
 *   is absolute, or whose ".." components climb above that folder, is refused; from files, a
 *   path whose real path (symbolic links resolved) lies outside the folder's real path is
 *   refused too. A refused library fails the load with one line ("pekReadMTL() failed: material
 *   file "PATH" is outside the model's folder.") unless PEK_LOAD_MISSING_LIBRARY_WARNS makes it
 *   a warning; a refused texture map keeps its name and has a null path, with a warning line.
 *   A map is not looked for outside the folder: an absolute map name is refused unless its last
 *   part is beside the library, which is then its path, and so is a name that climbs out.
 *   A path that does not exist is judged by its name alone. An mtllib line whose whole text
 *   leaves the folder by its name is not looked for as one library: its words are read.
 * The load's warnings go to standard error (or the message function), one line each, once the
 * load has succeeded, the same at every thread count: the lines of the libraries and their maps
 * in the order the model names them, then the skipped statements' line; then the
 * missing-material lines, on standard output as ever. A failed load prints none of them. */
typedef struct PEKloadoptions {
    size_t size;              /* sizeof(PEKloadoptions), as the caller was built with */
    unsigned flags;           /* PEK_LOAD_* combined with bitwise or; 0 */
    unsigned threads;         /* the threads this load may use; 0 for pekSetThreads's setting */
    PEKprogressfunc progress; /* called as the file is read; null for none */
    void* progresscontext;    /* passed to progress */
} PEKloadoptions;

/* Reads an OBJ file like pekLoadOBJ, as options say; null options read as pekLoadOBJ does.
 * Returns null on failure, with the one-line message copied into error; a cancelled load fails
 * with "pekReadOBJ() failed: reading "FILE" was cancelled.". An options->size of 0 or below
 * the first version's (a caller that never set it) fails with "pekLoadOBJWith() failed:
 * PEKloadoptions size N is too small." and reads nothing. */
PEK_API PEKmodel* pekLoadOBJWith(const char* filename, const PEKloadoptions* options, char* error, size_t errorsize);

/* Reads an OBJ model from memory like pekLoadOBJFromMemory, as options say, as pekLoadOBJWith
 * does for a file (its size failure names pekLoadOBJFromMemoryWith). Confinement judges the
 * libraries' and maps' names alone, as memory has no links.
 * Preconditions: name is not null; data is not null unless size is 0. */
PEK_API PEKmodel* pekLoadOBJFromMemoryWith(const char* name, const void* data, size_t size, PEKlibraryfunc libraries,
                                           void* context, const PEKloadoptions* options, char* error, size_t errorsize);

/* Sets how many threads a load may use: 0 (the default) for the CPUs this process may run on, no
 * more than its cgroup's CPU quota allows, or the PEK_THREADS environment variable when it is set;
 * 1 reads on the calling thread alone. A load takes no more threads than the loads running at
 * the same time leave idle of those CPUs (its calling thread at least). A load that cannot start
 * a thread, or runs out of memory while reading in parallel, goes on with fewer, down to the
 * calling thread alone.
 * Every number of threads reads the same model and prints the same messages. */
PEK_API void pekSetThreads(unsigned threads);

/* Frees the model and everything it owns. Prints nothing.
 * Precondition: model is not null. */
PEK_API void pekDelete(PEKmodel* model);

/* Returns the first group whose name equals name exactly, or null. Prints nothing.
 * Precondition: model is not null. */
PEK_API PEKgroup* pekFindGroup(PEKmodel* model, const char* name);

/* Returns the group of that name, creating it at the head of the list if it is new.
 * Precondition: model is not null. The model owns the new group and a copy of name.
 * Out of memory: prints "pekAddGroup() failed: out of memory" on standard error, exit status 1. */
PEK_API PEKgroup* pekAddGroup(PEKmodel* model, const char* name);

/* Returns the index of the first material named name; if none, prints a line on standard
 * output and returns 0.
 * Precondition: model is not null. */
PEK_API GLuint pekFindMaterial(PEKmodel* model, const char* name);

/* Bounding box and scale. */

/* Centres the model at the origin and scales it into the cube -1..1; returns the factor.
 * Prints nothing.
 * Preconditions: model and model->vertices are not null. */
PEK_API GLfloat pekUnitize(PEKmodel* model);

/* Writes the extents of the model's box in x, y and z into dimensions[0..2]. Prints nothing.
 * Preconditions: model, model->vertices and dimensions are not null. */
PEK_API void pekDimensions(PEKmodel* model, GLfloat* dimensions);

/* Multiplies every vertex position by scale. Prints nothing.
 * Precondition: model is not null. */
PEK_API void pekScale(PEKmodel* model, GLfloat scale);

/* Winding and normals. */

/* Reverses every triangle's corner order and negates facet and vertex normals. Prints nothing.
 * Precondition: model is not null. */
PEK_API void pekReverseWinding(PEKmodel* model);

/* Replaces the facet normals with one unit normal per triangle and sets every findex.
 * Preconditions: model and model->vertices are not null.
 * Out of memory: prints "pekFacetNormals() failed: out of memory" on standard error, exit status 1. */
PEK_API void pekFacetNormals(PEKmodel* model);

/* Replaces the vertex normals with crease-angle smoothed normals (angle in degrees).
 * Prints "pekVertexNormals(): vertex w/o a triangle" on standard error for each vertex that no
 * triangle uses. Too many triangles for the corner lists, or out of memory: one line
 * ("pekVertexNormals() failed: ...") on standard error, exit status 1.
 * Preconditions: model and model->facetnorms are not null; facet normals must be current. */
PEK_API void pekVertexNormals(PEKmodel* model, GLfloat angle);

/* Replaces the vertex normals with normals shared at a vertex only among the triangles of one
 * nonzero smoothing group (each triangle's smoothing), as exporters mean the groups: a triangle of
 * group 0 keeps its facet normal at each corner, and so does a degenerate one.
 * Prints "pekSmoothingGroupNormals(): vertex w/o a triangle" on standard error for each vertex
 * that no triangle uses. Too many triangles for the corner lists, or out of memory: one line
 * ("pekSmoothingGroupNormals() failed: ...") on standard error, exit status 1.
 * Preconditions: model and model->facetnorms are not null; facet normals must be current. */
PEK_API void pekSmoothingGroupNormals(PEKmodel* model);

/* Texture coordinates. */

/* Replaces the texture coordinates with a planar projection onto the x-z plane.
 * Out of memory: prints "pekLinearTexture() failed: out of memory" on standard error, exit status 1.
 * Precondition: model is not null. */
PEK_API void pekLinearTexture(PEKmodel* model);

/* Replaces the texture coordinates with a sphere map of the vertex normals.
 * Out of memory: prints "pekSpheremapTexture() failed: out of memory" on standard error, exit status 1.
 * Preconditions: model and model->normals are not null. */
PEK_API void pekSpheremapTexture(PEKmodel* model);

#ifndef PEK_NO_GL
/* Drawing. */

/* Draws the model in immediate mode into the current OpenGL context under mode: group by group,
 * each triangle in its own material under PEK_MATERIAL (a triangle whose material differs from
 * the one applied before it ends the batch, applies its own and begins the next), then the line
 * segments (PEK_LINES) and the points (PEK_POINTS); PEK_VERTEX_COLOR sends each corner's colour.
 * Preconditions: model and model->vertices are not null. Prints a warning ("pekDraw() warning:
 * ...") on standard output for each requested attribute the model lacks and draws without it;
 * lines, points and vertex colours are drawn where the model has them, without a warning.
 * Runs on the thread whose OpenGL context is current. */
PEK_API void pekDraw(PEKmodel* model, GLuint mode);
#endif /* PEK_NO_GL */

#ifdef __cplusplus
}
#endif

#endif /* PEK_H */

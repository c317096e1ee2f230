// The OpenGL entry points of the back end. Core 3.3 (or GLES 3) functions
// are taken straight from the GL dispatch library, so no loader is needed;
// the browser build gets the same renderer on WebGL 2, which is GLES 3.0.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

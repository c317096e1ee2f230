// The OpenGL entry points of the back end. Core 3.3 (or GLES 3) functions
// are taken straight from the GL dispatch library, so no loader is needed.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

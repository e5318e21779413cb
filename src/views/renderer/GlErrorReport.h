#pragma once
// The map renderer's OpenGL access and its error reports. Problems are printed on standard output
// and never stop the program: a pass whose objects are missing draws nothing.
class QOpenGLFunctions_3_3_Core;

// The OpenGL 3.3 core functions of the current context; null when no context is current or it
// offers no 3.3 core profile.
QOpenGLFunctions_3_3_Core* rendererGL();

// Reads every pending GL error; prints one block "<code name>\n<source>\n<line>\n" for each
// GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_OPERATION and GL_OUT_OF_MEMORY, drops the others.
void reportGlErrors(const char* sourceName, int line);
// How many GL errors reportGlErrors() has read in this process, the dropped codes included.
// Callers compare two readings to learn whether a sequence of passes went wrong.
unsigned long long glErrorCount();
// Prints the status of the bound GL_FRAMEBUFFER in the same form unless it is complete.
void reportFramebufferStatus(const char* sourceName, int line);

// In a source file that defines `glSourceName`.
#define VELTRANO_REPORT_GL_ERRORS() reportGlErrors(glSourceName, __LINE__)
#define VELTRANO_REPORT_FRAMEBUFFER_STATUS() reportFramebufferStatus(glSourceName, __LINE__)

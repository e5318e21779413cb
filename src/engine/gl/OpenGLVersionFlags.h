#pragma once
// Which GPU t-SNE backends this process can use. The map widget's OpenGL loader sets the flags when
// the first map initialises its context; until then both are clear and GPU requests end on the CPU.

bool openGL33Available();
bool openGL43Available();
void setOpenGL33Available(bool available);
void setOpenGL43Available(bool available);

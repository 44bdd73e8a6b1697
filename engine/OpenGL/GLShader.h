#pragma once
// Building GL shader objects and programs from GLSL text. Every function needs a current GL
// context on the calling thread. GL names are 32-bit unsigned; 0 means none or failure.
// Compile and link failures are logged at WARN with the module name and GL's information
// log (at most 1024 bytes); nothing throws.

// type: GL_VERTEX_SHADER or GL_FRAGMENT_SHADER; a null source gives 0 without a log line.
unsigned int CompileShader(unsigned int type, const char* source, const char* moduleName);
// Links the two shaders (which are not deleted); 0 when either is 0 or the link fails.
unsigned int CreateProgram(unsigned int vertexShader, unsigned int fragmentShader, const char* moduleName);
// Compiles both sources, links them and deletes the shader objects again.
unsigned int CompileProgram(const char* vertexSource, const char* fragmentSource, const char* moduleName);

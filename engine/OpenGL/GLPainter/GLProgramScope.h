#pragma once
// GLProgramScope: puts a GL program in use for one scope (glUseProgram(program) on entry,
// glUseProgram(0) at its end). Threads: the painter's GL thread.

class GLProgramScope {
 public:
  explicit GLProgramScope(unsigned int program);
  ~GLProgramScope();
  GLProgramScope(const GLProgramScope&) = delete;
  GLProgramScope& operator=(const GLProgramScope&) = delete;
};

#pragma once
// The controller's three extra controls: guide lines, split line, viewport.

#include "OpenGL/GLController/GLRefLineCtrl.h"
#include "OpenGL/GLController/GLSplitCtrl.h"
#include "OpenGL/GLController/GLViewportCtrl.h"

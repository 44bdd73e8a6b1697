#include "fs/FileSystem.h"

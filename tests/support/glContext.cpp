#include "glContext.h"

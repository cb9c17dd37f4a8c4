#include "framework/RecursiveMutex.h"

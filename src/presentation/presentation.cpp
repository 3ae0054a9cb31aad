#include "presentation/presentation.h"

#pragma once

// Every undo command class of a slide.

#include "whiteboard/command.h"
#include "whiteboard/commandappearance.h"
#include "whiteboard/commandbackground.h"
#include "whiteboard/commandgeometry.h"
#include "whiteboard/commandshape.h"

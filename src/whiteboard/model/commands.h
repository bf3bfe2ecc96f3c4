#pragma once

// Every undo command class of a slide.

#include "whiteboard/model/command.h"
#include "whiteboard/model/commandappearance.h"
#include "whiteboard/model/commandbackground.h"
#include "whiteboard/model/commandgeometry.h"
#include "whiteboard/model/commandshape.h"

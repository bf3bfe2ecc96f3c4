#pragma once

namespace ZB {

// Registers the whiteboard's pictures (pointer, rotate cursor). They live in a static library,
// so their resource table must be registered once before first use; safe to call repeatedly.
void initWhiteboardResources();

} // namespace ZB

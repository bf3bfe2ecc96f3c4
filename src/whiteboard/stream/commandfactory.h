#pragma once

// Rebuilds an undo command from a received or loaded command message (the session, a workbook
// file, pasted data, a duplicated slide). The message decoder of the whiteboard stream calls
// it and pushes the result on the slide's undo stack.
//
// Every message yields exactly one command, so the positions in the slide's history stay the
// sender's. What the slide cannot apply becomes an UnknownCommand, which keeps its place and
// passes its map on unchanged: an id outside 1..19, an item class this slide cannot build, an
// item id that names no item of the slide (-1 included, except for the slide-level commands),
// and a map carrying a non-finite number.
//
// Threads: the GUI thread only.

#include <QVariantMap>

namespace ZB {

class AbstractCommand;
class GraphicsScene;

// The caller owns the result (never null) and pushes it. `send` is false for messages from the
// session and for a file being opened, true when pasted data or a duplicated slide is read in;
// the undo index is the stack's count. For an add-shape message the item is built with the
// message's item id; a picture takes its bytes from the workbook's image cache.
AbstractCommand *commandFromMessage(GraphicsScene *scene, int itemId, const QVariantMap &map,
                                    bool send, int undoIndex);

} // namespace ZB

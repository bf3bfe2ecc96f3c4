/*
 * Undo commands for a slide's own background: its picture, the style of that picture and the slide
 * rectangle. Each constructor records an old and a new value and, with send set, hands a message
 * to publish; the slide changes only in redo and undo, through one setter of the scene. The
 * picture and style commands are given just the new value and read the old one from the scene, so
 * they must be built before the change is applied. The rectangle command takes both values from
 * its creator.
 */
#include "whiteboard/model/commandbackground.h"

#include "whiteboard/model/graphicsscene.h"

#include <QCoreApplication>

namespace ZB {

namespace {

// The context must stay "QObject", the one QT_TRANSLATE_NOOP names at the call sites: under
// another context the lookup finds no entry and Qt returns the source text.
QString translated(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// --- background picture ---

SetBackgroundImageCommand::SetBackgroundImageCommand(GraphicsScene *scene, int imageId, bool send,
                                                     int undoIndex, QUndoCommand *parent)
    : AbstractCommand(scene, -1, CmdSetBackgroundImage, parent),
      m_oldImageId(imageId),
      m_newImageId(imageId)
{
    setText(translated(QT_TRANSLATE_NOOP("QObject", "Set slide's background")));
    // The old value is the slide's own, so a received command undoes to what this slide had.
    if (scene)
        m_oldImageId = scene->backgroundImageKey();
    if (send)
        publish({{commandIdKey(), int(CmdSetBackgroundImage)}, {QStringLiteral("ck"), imageId}},
                undoIndex);
}

SetBackgroundImageCommand::~SetBackgroundImageCommand() = default;

void SetBackgroundImageCommand::redo()
{
    if (scene())
        scene()->setBackgroundImage(m_newImageId);
}

// With picture 4 on the slide and 7 passed to the constructor, redo sets 7 and undo sets 4 again.
void SetBackgroundImageCommand::undo()
{
    if (scene())
        scene()->setBackgroundImage(m_oldImageId);
}

int SetBackgroundImageCommand::id() const
{
    return CmdSetBackgroundImage;
}

QVariantMap SetBackgroundImageCommand::historyValues() const
{
    // Holds the new picture only, while the style and rectangle commands record both values.
    return {{QStringLiteral("ck"), m_newImageId}};
}

// --- background style ---

SetBackgroundImageStyleCommand::SetBackgroundImageStyleCommand(GraphicsScene *scene, int style,
                                                               bool send, int undoIndex,
                                                               QUndoCommand *parent)
    : AbstractCommand(scene, -1, CmdSetBackgroundImageStyle, parent),
      m_oldStyle(style),
      m_newStyle(style)
{
    setText(translated(QT_TRANSLATE_NOOP("QObject", "Set slide's backgroundStyle")));
    // Without a scene the old style stays equal to the new one, as the initializer list set it, so
    // the member has a defined value either way.
    if (scene)
        m_oldStyle = scene->backgroundStyle();
    if (send)
        publish({{commandIdKey(), int(CmdSetBackgroundImageStyle)},
                 {QStringLiteral("newStyle"), style}},
                undoIndex);
}

SetBackgroundImageStyleCommand::~SetBackgroundImageStyleCommand() = default;

void SetBackgroundImageStyleCommand::redo()
{
    if (scene())
        scene()->setBackgroundStyle(m_newStyle);
}

void SetBackgroundImageStyleCommand::undo()
{
    if (scene())
        scene()->setBackgroundStyle(m_oldStyle);
}

int SetBackgroundImageStyleCommand::id() const
{
    return CmdSetBackgroundImageStyle;
}

QVariantMap SetBackgroundImageStyleCommand::historyValues() const
{
    return {{QStringLiteral("oldStyle"), m_oldStyle}, {QStringLiteral("newStyle"), m_newStyle}};
}

// --- slide rectangle ---

SetBackgroundRectCommand::SetBackgroundRectCommand(GraphicsScene *scene, const QRectF &oldRect,
                                                   const QRectF &newRect, bool send,
                                                   int undoIndex, QUndoCommand *parent)
    : AbstractCommand(scene, -1, CmdSetBackgroundRect, parent),
      m_oldRect(oldRect),
      m_newRect(newRect)
{
    setText(translated(QT_TRANSLATE_NOOP("QObject", "Set document's rect")));
    if (send) {
        // The message's old rectangle is the slide's at this moment, whatever was passed.
        publish({{commandIdKey(), int(CmdSetBackgroundRect)},
                 {QStringLiteral("oldRect"), scene ? scene->sceneRect() : oldRect},
                 {QStringLiteral("newRect"), newRect}},
                undoIndex);
    }
}

SetBackgroundRectCommand::~SetBackgroundRectCommand() = default;

void SetBackgroundRectCommand::redo()
{
    if (scene())
        scene()->setSlideRect(m_newRect);
}

void SetBackgroundRectCommand::undo()
{
    // This is the rectangle the creator passed, not the one read for the message; the two agree as
    // long as the creator passes the slide's current rectangle.
    if (scene())
        scene()->setSlideRect(m_oldRect);
}

int SetBackgroundRectCommand::id() const
{
    return CmdSetBackgroundRect;
}

QVariantMap SetBackgroundRectCommand::historyValues() const
{
    return {{QStringLiteral("oldRect"), m_oldRect}, {QStringLiteral("newRect"), m_newRect}};
}

} // namespace ZB

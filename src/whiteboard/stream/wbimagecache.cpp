/*
 * Stores a workbook's pictures in a map by id and, separately, the slides that use each id. Adding
 * a picture first looks for an equal one, so that equal pictures share their bytes. Publishing
 * walks the entries and lets the recorded references and the sent marks decide what goes to the
 * board. Before a file is written, the references are compared with the uses the owner reports. An
 * id can have references without a picture, and clearing the pictures leaves the references in
 * place.
 */
#include "whiteboard/stream/wbimagecache.h"

#include "whiteboard/stream/wbboard.h"

#include <QBuffer>

namespace ZB {

// The id is read once here, so a later change of the owner's id is not seen; without an owner it
// is -1.
WbImageCache::WbImageCache(IWbImageOwner *owner)
    : m_owner(owner), m_workbookId(owner ? owner->id() : -1)
{
}

WbImageCache::~WbImageCache() = default;

bool WbImageCache::contains(int id) const
{
    return m_images.count(id) != 0;
}

WbImageEntry WbImageCache::entry(int id) const
{
    const auto it = m_images.find(id);
    return it == m_images.end() ? WbImageEntry() : it->second;
}

QList<int> WbImageCache::ids() const
{
    QList<int> out;
    for (const auto &[id, entry] : m_images)
        out << id;
    return out;
}

int WbImageCache::findImage(const QByteArray &bytes, const QString &format) const
{
    // The map is ordered by id, so the first match is the lowest id.
    for (const auto &[id, entry] : m_images) {
        if (entry.format == format && entry.bytes.size() == bytes.size() && entry.bytes == bytes)
            return id;
    }
    return -1;
}

int WbImageCache::addImage(int id, const QByteArray &bytes, const QString &format)
{
    if (bytes.isEmpty())
        return -1;
    const int existing = findImage(bytes, format);
    if (existing >= 0 && (id == -1 || id == existing))
        return existing;
    // A picture named by its id (received, or read from a file another program may have
    // written with the same bytes under two ids) is kept under that id: the commands that name
    // it find it there. An equal picture lends its bytes, so they are held once.
    if (id == -1)
        id = ++m_lastId;
    else if (id > m_lastId)
        m_lastId = id;
    // The entry starts unsent, so a picture that replaces another under the same id is sent again.
    WbImageEntry e;
    e.id = id;
    e.format = format;
    e.bytes = existing >= 0 ? m_images[existing].bytes : bytes;
    m_images[id] = e;
    return id;
}

int WbImageCache::addPixmap(int id, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return -1;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return addImage(id, bytes, QStringLiteral("png"));
}

void WbImageCache::clearImages()
{
    m_images.clear();
}

void WbImageCache::setReference(IWbBoard *board, int id, int slideId, bool add)
{
    // Indexing creates an empty list for an unknown id, even on removal; isUsed therefore tests
    // the list and not the key.
    QList<int> &slides = m_references[id];
    if (add) {
        if (slides.contains(slideId))
            return;
        slides.append(slideId);
    } else {
        if (!slides.contains(slideId))
            return;
        slides.removeAll(slideId);
    }
    if (board)
        board->sendImageReference(m_workbookId, slideId, id, add);
}

bool WbImageCache::isUsedBySlide(int id, int slideId) const
{
    return m_references.value(id).contains(slideId);
}

bool WbImageCache::isUsed(int id) const
{
    return !m_references.value(id).isEmpty();
}

void WbImageCache::dropUnusedReferences(IWbBoard *board)
{
    // Works on a copy, because setReference changes m_references during the loop below.
    // Subtracting the owner's uses leaves the stale pairs: slides 1 and 2 recorded, only 2 in use,
    // leaves 1 to remove. Without an owner every reference counts as stale.
    QMap<int, QList<int>> unused = m_references;
    if (m_owner) {
        const QMultiMap<int, int> uses = m_owner->imageUses();
        for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
            auto entry = unused.find(it.key());
            if (entry != unused.end())
                entry->removeAll(it.value());
        }
    }
    for (auto it = unused.cbegin(); it != unused.cend(); ++it)
        for (int slide : it.value())
            setReference(board, it.key(), slide, false);
}

void WbImageCache::sendSlideImages(IWbBoard *board, int slideId)
{
    if (!board)
        return;
    for (auto &[id, entry] : m_images) {
        if (!isUsedBySlide(id, slideId) || entry.sent)
            continue;
        // A refused picture stays unmarked, so a later call of this method or of sendUsedImages
        // offers it again.
        if (board->sendImage(m_workbookId, id, entry.format, entry.bytes))
            entry.sent = true;
    }
}

void WbImageCache::sendUsedImages(IWbBoard *board)
{
    if (!board)
        return;
    for (auto &[id, entry] : m_images) {
        if (!isUsed(id) || entry.sent)
            continue;
        if (board->sendImage(m_workbookId, id, entry.format, entry.bytes))
            entry.sent = true;
    }
}

QList<int> WbImageCache::missingImages() const
{
    QList<int> missing;
    if (!m_owner)
        return missing;
    const QMultiMap<int, int> uses = m_owner->imageUses();
    // Uses keep duplicates, so unique keys list each id once; negative ids name no picture and are
    // passed over.
    for (const int id : uses.uniqueKeys())
        if (id >= 0 && !contains(id))
            missing << id;
    return missing;
}

void WbImageCache::writeImages(IWbBoard *board, WbNetworkImpl *transport)
{
    // Runs before the transport check, so stale references are dropped even when nothing is
    // written. The sent marks play no part in writing.
    dropUnusedReferences(board);
    if (!transport)
        return;
    // What the slides use is written even where no reference was recorded for it (a file that
    // named the picture only in its commands), or the file would name a picture it lacks.
    const QMultiMap<int, int> uses = m_owner ? m_owner->imageUses() : QMultiMap<int, int>();
    for (const auto &[id, entry] : m_images)
        if (isUsed(id) || uses.contains(id))
            transport->SendImage(0, id, entry.format, entry.bytes);
}

void WbImageCache::resetSentMarks()
{
    for (auto &[id, entry] : m_images)
        entry.sent = false;
}

} // namespace ZB

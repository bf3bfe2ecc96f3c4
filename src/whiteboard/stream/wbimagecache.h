#pragma once

// The pictures of one workbook: each distinct picture (same format text and bytes) is stored
// once under a small id that background pictures and image items refer to. The cache records
// which slides use which picture, sends a slide's pictures to the session once per publication,
// announces changes in the slides' use, and writes the used pictures into workbook files.
//
// Ids only grow: the last id never decreases, not even when the cache is emptied.
//
// Threads: the whiteboard window's thread only.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPixmap>
#include <QString>

#include <map>

namespace ZB {

class IWbBoard;
class WbNetworkImpl;
class Workbook;

struct WbImageEntry
{
    int id = -1;
    QString format;
    QByteArray bytes;
    bool sent = false;
};

// Where the cache finds its workbook's id and the pictures its slides use now.
class IWbImageOwner
{
public:
    virtual ~IWbImageOwner() = default;
    virtual int id() const = 0;
    // One (picture id, slide id) pair per use, duplicates kept.
    virtual QMultiMap<int, int> imageUses() const = 0;
};

class WbImageCache
{
public:
    // The owner is not owned; the workbook id is copied from it.
    explicit WbImageCache(IWbImageOwner *owner);
    ~WbImageCache();

    bool contains(int id) const;
    // A copy, or an empty entry (id -1).
    WbImageEntry entry(int id) const;
    // Stores a picture and answers its id: -1 for empty bytes; for id -1, the id of an entry
    // with the same format text and bytes when there is one (nothing changes then), else the
    // next one after the last id; a given id always holds the picture (sharing the bytes of an
    // equal entry), as commands name the picture by it.
    int addImage(int id, const QByteArray &bytes, const QString &format);
    // The pixmap as PNG; -1 for a null pixmap.
    int addPixmap(int id, const QPixmap &pixmap);
    // The lowest id whose entry has exactly this format text and these bytes, or -1.
    int findImage(const QByteArray &bytes, const QString &format) const;
    // Removes every entry; references and the last id stay.
    void clearImages();
    int lastId() const { return m_lastId; }
    QList<int> ids() const;

    // Records (add) or removes a slide's use of a picture; with a board, a change is announced
    // through it. Nothing is announced when the use does not change.
    void setReference(IWbBoard *board, int id, int slideId, bool add);
    bool isUsedBySlide(int id, int slideId) const;
    bool isUsed(int id) const;
    QMap<int, QList<int>> references() const { return m_references; }
    // Removes the references no slide of the workbook has any more (announced with a board).
    void dropUnusedReferences(IWbBoard *board);
    // Sends the slide's pictures that were not sent yet; those the board takes are marked sent.
    void sendSlideImages(IWbBoard *board, int slideId);
    // Sends every picture a slide uses that was not sent yet (refused while sharing was paused).
    void sendUsedImages(IWbBoard *board);
    // The ids the owner's slides use that hold no picture: a file written now would lack them.
    QList<int> missingImages() const;
    // Drops unused references, then writes every used picture with workbook id 0.
    void writeImages(IWbBoard *board, WbNetworkImpl *transport);
    void resetSentMarks();

private:
    IWbImageOwner *m_owner;
    int m_workbookId;
    int m_lastId = -1;
    std::map<int, WbImageEntry> m_images;
    QMap<int, QList<int>> m_references;
};

} // namespace ZB

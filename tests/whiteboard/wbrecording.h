/*
 * RecordingCallback turns each decoded message into one line of text, rendering attached maps
 * through describeMap and describeValue so that a test can compare types as well as values. Some
 * callbacks also keep the map itself for closer checks. pythonDump decodes a stream file with a
 * separate Python script and returns its messages as JSON objects, which gives tests a second
 * result to hold against the C++ decoder.
 */
#pragma once

// A callback that records every decoded whiteboard message as one line of text, and helpers to
// run the independent Python codec of tests/fixtures/whiteboard.

#include "whiteboard/stream/wbnetworkimpl.h"

#include "support/testsupport.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace wbtest {

// Type and value of every entry, so a test sees 64-bit integers where the writer had int.
inline QString describeValue(const QVariant &v)
{
    QString text;
    // Lists recurse and carry no type name of their own: an int 1 and a string a give
    // "[int:1,QString:a]".
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &e : v.toList())
            parts << describeValue(e);
        return QStringLiteral("[%1]").arg(parts.join(QLatin1Char(',')));
    }
    // Bytes are shown as hex because they needn't be readable text: 0x00 0xff becomes
    // "QByteArray:00ff". Colours keep their alpha, so opaque red is "#ffff0000".
    if (v.typeId() == QMetaType::QByteArray)
        text = QString::fromLatin1(v.toByteArray().toHex());
    else if (v.typeId() == QMetaType::QColor)
        text = v.value<QColor>().name(QColor::HexArgb);
    else
        text = v.toString();
    // Both strings go into a single arg call, so a percent sign inside a value isn't taken for a
    // placeholder. A type without a string conversion leaves nothing after the colon.
    return QStringLiteral("%1:%2").arg(QLatin1String(v.metaType().name()), text);
}

inline QString describeMap(const QVariantMap &map)
{
    QStringList parts;
    // QVariantMap iterates in key order, so the text doesn't depend on the order of insertion.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + describeValue(it.value());
    return QStringLiteral("{%1}").arg(parts.join(QLatin1Char(' ')));
}

class RecordingCallback : public ZB::IZB_WhiteboardNetworkCallback
{
public:
    void OnCallState(ZB::WbCallState s) override
    {
        lines << QStringLiteral("callstate %1%2%3%4")
                     .arg(s.connected).arg(s.moderator).arg(s.presenter).arg(s.hasPresenter);
    }
    void OnHello(const QVariantMap &map) override { lines << "hello " + describeMap(map); maps << map; }
    void OnCommand(short wb, short slide, int item, int undo, const QVariantMap &map) override
    {
        // The map text is appended after the arg calls, which keeps them from replacing anything
        // inside it.
        lines << QStringLiteral("command %1 %2 %3 %4 ").arg(wb).arg(slide).arg(item).arg(undo)
                     + describeMap(map);
        maps << map;
    }
    void OnPointer(short wb, short slide, signed char id, bool shown, const QVariantMap &map) override
    {
        // The cast to int makes the id print as a number and not as a character.
        lines << QStringLiteral("pointer %1 %2 %3 %4 ").arg(wb).arg(slide).arg(int(id)).arg(shown)
                     + describeMap(map);
    }
    void OnCurrentSlide(short wb, short slide, bool flag) override
    {
        lines << QStringLiteral("current %1 %2 %3").arg(wb).arg(slide).arg(flag);
    }
    void OnRemove(short wb, short slide) override
    {
        lines << QStringLiteral("remove %1 %2").arg(wb).arg(slide);
    }
    void OnUndoIndex(short wb, short slide, int undo, bool flag) override
    {
        lines << QStringLiteral("undo %1 %2 %3 %4").arg(wb).arg(slide).arg(undo).arg(flag);
    }
    void OnImage(short wb, short image, const QString &format, const QByteArray &bytes) override
    {
        lines << QStringLiteral("image %1 %2 %3 %4").arg(wb).arg(image).arg(format).arg(bytes.size());
    }
    void OnInfo(short wb, short slide, const QVariantMap &map) override
    {
        lines << QStringLiteral("info %1 %2 ").arg(wb).arg(slide) + describeMap(map);
        maps << map;
    }
    void OnMap(const QVariantMap &map) override { lines << "map " + describeMap(map); }
    void OnImageReference(short wb, short slide, short image, bool add) override
    {
        lines << QStringLiteral("ref %1 %2 %3 %4").arg(wb).arg(slide).arg(image).arg(add);
    }
    void OnBatch(short wb, short slide, bool begin) override
    {
        lines << QStringLiteral("batch %1 %2 %3").arg(wb).arg(slide).arg(begin);
    }

    QStringList lines;
    // Filled by OnHello, OnCommand and OnInfo only, in order of arrival, so its indexes don't line
    // up with those of lines.
    QList<QVariantMap> maps;
};

// The messages of a stream file as the Python codec decodes them, one JSON object each.
inline QList<QJsonObject> pythonDump(const QString &path, int skip = 0, QString *error = nullptr)
{
    QByteArray out, err;
    const int rc = telarix::test::runPython(
        QStringLiteral("whiteboard/wbcodec.py"),
        {QStringLiteral("dump"), path, QString::number(skip)}, &out, {}, 60000, &err);
    QList<QJsonObject> messages;
    // A failed run returns an empty list and puts the script's error output into error. On success
    // error is left untouched, so clear it before calling.
    if (rc != 0) {
        if (error)
            *error = QString::fromUtf8(err);
        return messages;
    }
    // Output ending in a newline leaves an empty last piece, which is skipped. A line that isn't a
    // JSON object still adds an empty one.
    for (const QByteArray &line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            messages << QJsonDocument::fromJson(line).object();
    return messages;
}

} // namespace wbtest

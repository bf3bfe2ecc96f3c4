// The recordings table: rows, labels, value sorting and the keyboard path.

#include "sessions/recordedtableview.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QtTest/QtTest>

namespace {

CRecordedSession Record(const QString& key, const QString& name, qint64 seconds, const QString& created)
{
    CRecordedSession r;
    r.key = key;
    r.name = name;
    r.duration = seconds;
    r.created = created;
    r.hv = true;
    r.o = true;
    return r;
}

} // namespace

TEST(RecordingsTable, LabelPrefersDescription)
{
    CRecordedSession r = Record(QStringLiteral("12345678"), QStringLiteral("Name"), 1, QString());
    EXPECT_EQ(recordings::RecordingLabel(r), QStringLiteral("\"Name\" (12345678)"));
    r.description = QStringLiteral("Desc");
    EXPECT_EQ(recordings::RecordingLabel(r), QStringLiteral("\"Desc\" (12345678)"));
}

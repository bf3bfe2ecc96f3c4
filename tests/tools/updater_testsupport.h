#pragma once

// Update packages for the updater's tests, made by tests/fixtures/update_package.py with a key of
// the test's own, and the fake service that announces and serves one.

#include "foundation/utils.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace updatertest {

inline bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A member of a package's archive: a file (with its text), a folder, a link or other kinds.
inline QJsonObject FileMember(const QString& name, const QString& data, bool executable = false)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("data"), data},
                       {QStringLiteral("mode"), executable ? 0755 : 0644}};
}

inline QJsonObject Member(const QString& type, const QString& name, const QString& target = QString())
{
    QJsonObject member{{QStringLiteral("type"), type}, {QStringLiteral("name"), name}};
    if (!target.isEmpty())
        member.insert(QStringLiteral("target"), target);
    return member;
}

// The stand-in new build: a program that writes "new build <its VERSION>" to ran.txt in the
// folder above its own, and its VERSION file.
inline QJsonArray NewBuildMembers(const QString& version)
{
    return QJsonArray{FileMember(QStringLiteral("telarix"),
                                 QStringLiteral("#!/bin/sh\necho \"new build $(cat \"$(dirname \"$0\")/VERSION\")\" > "
                                                "\"$(dirname \"$0\")/../ran.txt\"\n"),
                                 true),
                      FileMember(QStringLiteral("VERSION"), version + QLatin1Char('\n'))};
}

// A key pair of the test's own, and packages signed with it.
class Signer
{
public:
    Signer()
    {
        m_key = m_dir.filePath(QStringLiteral("key.pem"));
        QByteArray out;
        if (telarix::test::runPython(QStringLiteral("update_package.py"), {QStringLiteral("key"), m_key}, &out) == 0)
            m_public = QString::fromLatin1(out.trimmed());
    }
    QString publicKey() const { return m_public; }

    // The package a description makes (see update_package.py); empty when it could not be made.
    QByteArray Package(const QJsonObject& description) const
    {
        const QString out = m_dir.filePath(QStringLiteral("package.pkg"));
        QFile::remove(out);
        if (telarix::test::runPython(QStringLiteral("update_package.py"), {QStringLiteral("build"), m_key, out},
                nullptr, QJsonDocument(description).toJson())
            != 0)
            return QByteArray();
        return ReadFile(out);
    }

    // The new build of `version`, with further members.
    QByteArray NewBuild(const QString& version, const QJsonArray& more = QJsonArray()) const
    {
        QJsonArray members = NewBuildMembers(version);
        for (const QJsonValue& member : more)
            members.append(member);
        return Package(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("members"), members}});
    }

private:
    QTemporaryDir m_dir;
    QString m_key;
    QString m_public;
};

// The fake service (tests/fixtures/fakeservice.py) announcing `version` of `announcedSize`
// bytes (none when negative), with `minimum` as the lowest version it accepts when given, and serving `served` as
// the module. The other replies are the API fixture's.
class ModuleService
{
public:
    ModuleService(const QString& version, qint64 announcedSize, const QByteArray& served,
                  const QString& minimum = QString())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("log"));
        QDir(m_dir.path()).mkpath(QStringLiteral("replies"));
        const QDir standard(telarix::test::fixturePath(QStringLiteral("api")));
        for (const QString& name : standard.entryList(QDir::Files))
            QFile::copy(standard.filePath(name), m_dir.filePath(QStringLiteral("replies/") + name));
        // A negative size announces none.
        QString details = QStringLiteral("<zorbeth><filename>telarix-%1.pkg</filename><version>%1</version>"
                                         "<last-modified>x</last-modified>")
                              .arg(version);
        if (announcedSize >= 0)
            details += QStringLiteral("<size>%1</size>").arg(announcedSize);
        if (!minimum.isEmpty())
            details += QStringLiteral("<minversion>%1</minversion><recversion>%1</recversion>").arg(minimum);
        details += QStringLiteral("</zorbeth>");
        WriteFile(m_dir.filePath(QStringLiteral("replies/getModuleDetails.xml")), details.toUtf8());
        WriteFile(m_dir.filePath(QStringLiteral("replies/getModule.xml")), served);
        m_fixture = std::make_unique<telarix::test::PythonFixture>(
            QStringLiteral("fakeservice.py"),
            QStringList{QStringLiteral("--log-dir"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("--replies"),
                        m_dir.filePath(QStringLiteral("replies"))});
        m_started = m_fixture->start(60000);
    }
    bool started() const { return m_started; }
    QUrl url() const { return NormalizeUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_fixture->port())); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<telarix::test::PythonFixture> m_fixture;
    bool m_started = false;
};

} // namespace updatertest

// Feeds arbitrary reply bodies to the web-service client's element readers and to the handling
// of every reply it parses into records (sign-in, user details, session lookup, voice queues).
// Invariants: nothing reads outside the text (AddressSanitizer); the shortcut for plain content
// decodes exactly as Qt's document conversion does; taking repeated elements with the cursor
// gives what PopElement gives and always makes progress; a successful lookup always carries a
// valid client identifier; readers with a missing element give their fallbacks.

#include "api/orv.h"
#include "api/replyelements.h"

#include <QApplication>
#include <QByteArray>
#include <QUuid>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

const char16_t* const kNames[] = {u"a", u"q", u"qs", u"error", u"iNbOuNdMsgOnce", u"authurl", u"clientGuid", u"s"};

QApplication* g_app = nullptr;
Orv* g_orv = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Message boxes of the service are logged and answered, never shown.
    qputenv("TELARIX_DIALOG_TEST", "1");
    g_app = new QApplication(*argc, *argv);
    // No login identifier: whatever a reply asks for, nothing is sent.
    g_orv = new Orv();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const QStringView name(kNames[selector % std::size(kNames)]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The readers.
    const api::ElementSpan span = api::FindElement(text, name);
    const QString fallback = QStringLiteral(" fb ");
    const QString read = api::ElementText(name, text, fallback);
    if (span.found) {
        Check(span.end <= text.size());
        Check(read == api::DecodeElementContentSlow(span.content));
        Check(api::ElementRaw(name, text, fallback) == span.content.toString());
    } else {
        Check(read == QStringLiteral("fb"));
        Check(api::ElementInt(name, text, 1234) == 1234);
        Check(api::ElementBool(name, text, true));
    }
    Check(api::DecodeElementContent(text) == api::DecodeElementContentSlow(text));

    // Repeated elements: cursor and PopElement agree, and each step consumes text.
    QString rest = text;
    api::ElementCursor cursor(text);
    for (int i = 0; i < 64; ++i) {
        const qsizetype before = rest.size();
        const QString popped = api::PopElement(name, rest);
        Check(cursor.Pop(name).toString() == popped);
        Check(cursor.Rest() == QStringView(rest));
        if (popped.isEmpty())
            break;
        Check(rest.size() < before);
    }

    // The record parsers behind the reply dispatch.
    const int status = (selector & 0x40) ? 500 : 200;
    const int cmds[] = {Orv::CmdValidateLogin, Orv::CmdSetMyInfo, Orv::CmdSessionGuid};
    const int cmd = cmds[(selector >> 3) % 3];
    g_orv->SlotConnectionResponse(nullptr, QStringLiteral("http://127.0.0.1:1/Control"), status, text, cmd, nullptr,
                                  QVariant(QStringLiteral("!1")));
    if (cmd == Orv::CmdSessionGuid && g_orv->GetActiveSession().requestedPin == QLatin1String("!1")
        && !g_orv->GetActiveSession().pin.isEmpty() && status == 200
        && api::ElementText(u"error", text, QString()).isEmpty())
        Check(!QUuid::fromString(g_orv->GetActiveSession().clientGuid).isNull());
    CVoipQueueList queues;
    g_orv->ParseVoiceQueues(text, queues);
    Check(queues.size() == g_orv->GetAccount().queueCount);
    return 0;
}

/*
 * Shows a ringing call to the user and passes on the choice to answer, reject or ignore it.
 * ShowIncomingCall stores the call's details, starts the directory look-ups, builds the caller
 * line and shows the dialog; a matching directory reply later replaces that line through
 * SlotOrvFour11. Both ways go through SetCallerLine, which shortens the text and keeps a visible
 * dialog on the screen. The buttons act on the stored call: rejecting and ignoring go straight to
 * the phone, while answering is left to whoever receives SignalAcceptCall. The lookup button opens
 * a web page for the caller's number.
 */
#include "voip/incomingdialog.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "voip/knphone.h"
#include "voip/voipengine.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

InComingDialog::InComingDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("InComingDialogClass"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(365, 78);
    auto* layout = new QVBoxLayout(this);
    lblFrom = new QLabel(this);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    lblFrom->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Names come from the caller's frames: shown as text, never as markup.
    lblFrom->setTextFormat(Qt::PlainText);
    layout->addWidget(lblFrom);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Appends to the row, so the order of the calls below is the order of the buttons from left to
    // right, after the stretch that pushes them to the right.
    auto button = [this, row](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    btnLookupCallerid = button("btnLookupCallerid");
    btnInComingReject = button("btnInComingReject");
    btnInComingIgnore = button("btnInComingIgnore");
    btnInComingAnswer = button("btnInComingAnswer");
    btnInComingAnswer->setDefault(true);
    layout->addLayout(row);
    // Needs the label and all four buttons, so it comes after they are created.
    Retranslate();
    // Connected by hand although the names fit Qt's on_object_signal pattern: adding
    // connectSlotsByName could connect the slots a second time and run each click twice.
    connect(btnLookupCallerid, &QPushButton::clicked, this, &InComingDialog::on_btnLookupCallerid_clicked);
    connect(btnInComingReject, &QPushButton::clicked, this, &InComingDialog::on_btnInComingReject_clicked);
    connect(btnInComingIgnore, &QPushButton::clicked, this, &InComingDialog::on_btnInComingIgnore_clicked);
    connect(btnInComingAnswer, &QPushButton::clicked, this, &InComingDialog::on_btnInComingAnswer_clicked);
    hide();
}

void InComingDialog::Retranslate()
{
    setWindowTitle(QCoreApplication::translate("InComingDialogClass", "Answer Incoming Call?"));
    // The caller's line, once there is one, stays through a change of language.
    if (m_callerLine.isEmpty())
        lblFrom->setText(QCoreApplication::translate("InComingDialogClass", "from"));
    else
        SetCallerLine(m_callerLine);
    btnLookupCallerid->setText(QCoreApplication::translate("InComingDialogClass", "Lookup"));
    btnInComingReject->setText(QCoreApplication::translate("InComingDialogClass", "Reject"));
    btnInComingIgnore->setText(QCoreApplication::translate("InComingDialogClass", "Ignore"));
    btnInComingAnswer->setText(QCoreApplication::translate("InComingDialogClass", "Answer"));
}

// May return null when no phone is set and there is no instance, so callers test the result.
knphone* InComingDialog::Phone() const
{
    return m_phone ? m_phone : knphone::Instance();
}

void InComingDialog::ShowIncomingCall(int call, bool ringing, const QString& remoteName, const QString& remoteCallerId,
                                      const QString& localName, const QString& localContext)
{
    m_call = call;
    m_ringing = ringing;
    m_remoteName = remoteName;
    m_remoteCallerId = remoteCallerId;
    m_localName = localName;
    m_localContext = localContext;
    // A call that no longer rings only closes the dialog; the caller line and the lookup number
    // stay as they were.
    if (!ringing) {
        hide();
        return;
    }
    // Set before the look-ups start, because SlotOrvFour11 accepts only replies that carry this
    // number.
    m_lookupNumber = remoteCallerId;
    m_lookupText.clear();
    QString shownName = remoteName;
    // Text up to the first colon is a prefix shown in capitals: "sales:Bob" gives the prefix
    // "SALES:" and the name "Bob". Without a colon the whole text is the name.
    const int colon = remoteName.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        m_namePrefix = remoteName.left(colon + 1).toUpper();
        shownName = remoteName.mid(colon + 1);
    } else {
        m_namePrefix.clear();
    }
    if (Orv* orv = Orv::Instance()) {
        // Both requests carry the same number, so either reply is accepted, and a later successful
        // one replaces the text of an earlier one.
        orv->Four11Lookup(m_lookupNumber, true, m_lookupNumber, this);
        orv->Four11Lookup(m_lookupNumber, false, m_lookupNumber, this);
    }
    // Empty parts are left out. Untranslated, the name "sales:Bob" with number 100 and local name
    // "main" reads "SALES: InComing Call:  from 'Bob' [caller-id 100] to 'main'".
    QString line;
    if (!m_namePrefix.isEmpty())
        line += m_namePrefix + QLatin1Char(' ');
    line += tr("InComing Call: ");
    if (!shownName.isEmpty() || !remoteCallerId.isEmpty()) {
        line += QLatin1Char(' ') + tr("from");
        if (!shownName.isEmpty())
            line += QStringLiteral(" '") + shownName + QLatin1Char('\'');
        if (!remoteCallerId.isEmpty())
            line += QStringLiteral(" [") + tr("caller-id") + QLatin1Char(' ') + remoteCallerId + QLatin1Char(']');
    }
    if (!localName.isEmpty() || !localContext.isEmpty()) {
        line += QLatin1Char(' ') + tr("to");
        if (!localName.isEmpty())
            line += QStringLiteral(" '") + localName + QLatin1Char('\'');
        if (!localContext.isEmpty())
            line += QStringLiteral(" [") + localContext + QLatin1Char(']');
    }
    LogMessage(line, LogMinimum);
    SetCallerLine(line);
    if (isMinimized())
        activateWindow();
    // Read anew for each ringing call, so a changed preference counts from the next call on.
    m_lookupAddress = VoipPref(QStringLiteral("pref_calleridLookupUrl"), QString()).toString();
    btnLookupCallerid->setEnabled(true);
    showNormal();
    // SetCallerLine fits only a visible dialog, so one that was hidden until now is fitted here.
    FitToScreen();
}

QString InComingDialog::CallerLine() const
{
    return m_callerLine;
}

QRect InComingDialog::AvailableArea() const
{
    // Falls back to the primary screen, and to a fixed 1024 by 768 when there is no screen at all,
    // so callers get a usable size in every case.
    QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    return shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1024, 768);
}

void InComingDialog::SetCallerLine(const QString& line)
{
    // The names and numbers in the line come from the caller's frames and the directory, up to
    // hundreds of characters: the line is cut in its middle to a width the screen holds, and
    // the whole line is the label's tool tip (escaped: it is text, not markup).
    m_callerLine = line;
    // Three quarters of the screen width, at most 720 and at least 200 pixels: a width of 1920
    // gives 720, 800 gives 600, and 240 gives 200 rather than 180.
    const int limit = std::max(200, std::min(AvailableArea().width() * 3 / 4, 720));
    const QString shown = lblFrom->fontMetrics().elidedText(line, Qt::ElideMiddle, limit);
    lblFrom->setText(shown);
    // The tool tip appears only when something was cut. The paragraph makes it rich text, which
    // can wrap a long line, and pre-wrap keeps the line's own spaces.
    lblFrom->setToolTip(shown == line ? QString()
                                      : QStringLiteral("<p style=\"white-space:pre-wrap\">") + line.toHtmlEscaped()
                                            + QStringLiteral("</p>"));
    if (isVisible())
        FitToScreen();
}

void InComingDialog::FitToScreen()
{
    // Every call starts from the size its own line needs, so a long line of an earlier call
    // leaves no wide dialog behind, and the dialog stays on the screen with its buttons.
    const QRect area = AvailableArea();
    adjustSize();
    resize(std::min(width(), area.width()), std::min(height(), area.height()));
    QRect frame = frameGeometry();
    // Right and bottom come first, left and top last, so a frame larger than the area still shows
    // its top left corner. With a right edge at 1023, a frame 400 wide at 900 ends at 1299 and
    // moves to 624.
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    move(frame.topLeft());
}

// Does not call the phone itself: the call is answered only if a receiver of the signal does so.
void InComingDialog::Answer(int call)
{
    hide();
    Q_EMIT SignalAcceptCall(call);
}

void InComingDialog::Reject(int call)
{
    hide();
    if (knphone* phone = Phone())
        phone->Reject(call);
}

void InComingDialog::Ignore(int call)
{
    LogMessage(QStringLiteral("InComing Call: Ignore Call and let it Ring Without Hearing It"), LogMinimum);
    hide();
    if (knphone* phone = Phone())
        phone->Ignore(call);
}

// Like the other two call buttons, acts on the call last passed to ShowIncomingCall.
void InComingDialog::on_btnInComingReject_clicked()
{
    Reject(m_call);
}

void InComingDialog::on_btnInComingIgnore_clicked()
{
    Ignore(m_call);
}

void InComingDialog::on_btnInComingAnswer_clicked()
{
    Answer(m_call);
}

void InComingDialog::SlotOrvFour11(bool bSuccess, QString strLookupKey, CFour11 rFour11)
{
    // A late reply for an earlier caller's number is dropped here; a failed or empty one leaves
    // the line as it is.
    if (strLookupKey != m_lookupNumber || !bSuccess || rFour11.show.isEmpty())
        return;
    // Both values go into one arg() call, so a "%2" inside the prefix is not taken for a place
    // marker.
    m_lookupText = tr("%1 InComing call from '%2'").arg(m_namePrefix, rFour11.show);
    SetCallerLine(m_lookupText);
}

// Returns an empty string without a number. Otherwise the user's preference comes first, and the
// web server's own tools page is used when none is set.
QString InComingDialog::LookupPageAddress() const
{
    if (m_lookupNumber.isEmpty())
        return QString();
    // The number comes from the caller's own frames: it goes into the address encoded, so it
    // cannot change the page's host, path or query.
    const QString number = QString::fromLatin1(QUrl::toPercentEncoding(m_lookupNumber));
    // Each "%1" in the preference is replaced: "?n=%1&x=1" with the number +100 becomes
    // "?n=%2B100&x=1". A preference without the marker gets the number at its end.
    if (m_lookupAddress.contains(QLatin1String("%1")))
        return QString(m_lookupAddress).replace(QLatin1String("%1"), number);
    if (!m_lookupAddress.isEmpty())
        return m_lookupAddress + number;
    QUrl url = OrvSetup::GetWebServerUrl();
    // Port -1 means none in QUrl, so a port that is the scheme's default anyway is left out of the
    // address.
    if ((url.scheme() == QLatin1String("https") && url.port() == 443) || (url.scheme() == QLatin1String("http") && url.port() == 80))
        url.setPort(-1);
    QString web = url.toString();
    // Trailing slashes go, as the pattern below brings its own.
    while (web.endsWith(QLatin1Char('/')))
        web.chop(1);
    return QStringLiteral("%1/tools?number=%2").arg(web, number);
}

void InComingDialog::on_btnLookupCallerid_clicked()
{
    // Empty when the caller sent no number; the click then does nothing.
    const QString address = LookupPageAddress();
    if (!address.isEmpty())
        OpenWithSystem(address);
}

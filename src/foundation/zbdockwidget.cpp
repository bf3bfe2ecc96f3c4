/*
 * Keeps a floating dock's geometry in the settings, brings it back when the dock floats again, and
 * turns closing a floating dock into docking it. The dock filters its own events: moves and
 * resizes save the geometry, and a Show while floating restores it, at once and again after a
 * short delay. m_restorePending spans that time and blocks saving, so passing positions do not
 * overwrite the stored one. m_suppressed marks a hide made on purpose, which the filter must not
 * undo. A separate helper fills a host widget with a prompt and a button and reports its clicks
 * through the dock.
 */
#include "foundation/zbdockwidget.h"

#include "foundation/settings.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Lets the window system place a newly shown floating dock before its geometry is applied a
// second time.
constexpr int kSettleMs = 10;
} // namespace

ZbHelpPanel::ZbHelpPanel(QObject* parent)
    : QObject(parent)
{
}

void ZbHelpPanel::Attach(QWidget* host)
{
    m_host = host;
    if (!host)
        return;
    // The host owns the layout, label and button, and must not have a layout yet, since Qt keeps
    // only one for each widget.
    m_layout = new QVBoxLayout(host);
    m_label = new QLabel(QString(), host);
    m_label->hide();
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_layout->addWidget(m_label, 0);
    m_button = new QPushButton(QString(), host);
    m_button->hide();
    m_layout->addWidget(m_button, 0);
    // Queued, so listeners run after the button has finished handling its click and may change the
    // panel freely.
    connect(m_button, &QPushButton::clicked, this, &ZbHelpPanel::SlotButtonClicked, Qt::QueuedConnection);
    m_layout->addStretch();
    SetPanel(eHelpPanelNone, QString(), QString());
}

void ZbHelpPanel::SetPanel(EHelpPanel kind, const QString& text, const QString& buttonText)
{
    // A call before Attach is dropped and its kind is not remembered.
    if (!m_host)
        return;
    m_kind = kind;
    if (kind == eHelpPanelNone) {
        m_label->hide();
        m_button->hide();
        return;
    }
    QString defaultText;
    QString defaultButton;
    if (kind == eHelpPanelAccountSetup) {
        defaultText = tr("Please Complete Account Setup.");
        defaultButton = tr("Setup My Account");
    } else if (kind == eHelpPanelCreateSession) {
        defaultText = tr("Please Create a Session.");
        defaultButton = tr("Add New Session");
    }
    m_label->setText(text.isEmpty() ? defaultText : text);
    m_button->setText(buttonText.isEmpty() ? defaultButton : buttonText);
    m_label->show();
    m_button->show();
}

void ZbHelpPanel::SlotButtonClicked()
{
    // The click arrives queued, and the panel may have been set to none since.
    if (m_kind != eHelpPanelNone)
        Q_EMIT SignalHelpPanel(m_kind);
}

// The name becomes part of the settings key, "log" giving "pref_geometry_log", so docks sharing a
// name would share one stored geometry.
ZbDockWidget::ZbDockWidget(QWidget* parent, const QString& name)
    : QDockWidget(parent)
    , m_name(name)
    , m_geometryKey(QStringLiteral("pref_geometry_") + name)
    , m_helpPanel(new ZbHelpPanel)
{
    installEventFilter(this);
    connect(m_helpPanel, &ZbHelpPanel::SignalHelpPanel, this, &ZbDockWidget::SignalHelpPanel);
}

ZbDockWidget::~ZbDockWidget()
{
    removeEventFilter(this);
    // Created without a parent, so Qt would not delete it.
    delete m_helpPanel;
}

void ZbDockWidget::AttachHelpPanel(QWidget* host)
{
    m_helpPanel->Attach(host);
}

void ZbDockWidget::SetHelpPanel(EHelpPanel kind, const QString& text, const QString& buttonText)
{
    m_helpPanel->SetPanel(kind, text, buttonText);
}

EHelpPanel ZbDockWidget::HelpPanel() const
{
    return m_helpPanel->Kind();
}

bool ZbDockWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Close:
        if (!m_restorePending && IsFloatingWindow() && isVisible())
            SlotSaveGeometry();
        break;
    case QEvent::Show:
        if (!IsFloatingWindow()) {
            // Shown docked, the dock will need its stored geometry the next time it floats.
            m_restorePending = true;
        } else if (m_restorePending) {
            RestoreGeometry(false);
            QTimer::singleShot(kSettleMs, this, &ZbDockWidget::SlotRestoreGeometry);
        }
        break;
    case QEvent::Hide:
        // A floating dock hidden by anything else is shown again shortly. SetSuppressed and
        // DockBack therefore set their flags before they call hide(); otherwise the dock would
        // come straight back.
        if (IsFloatingWindow() && !m_suppressed && !m_restorePending) {
            event->accept();
            QTimer::singleShot(kSettleMs, this, &ZbDockWidget::SlotShow);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZbDockWidget::closeEvent(QCloseEvent* event)
{
    if (IsFloatingWindow()) {
        // The filter sees the Close event before this handler, so the geometry can still be saved
        // there; from here on saving stops.
        m_restorePending = true;
        event->ignore();
        // Docking replaces the dock's window, which must not go while it still handles the
        // window manager's request to close it.
        if (event->spontaneous())
            QMetaObject::invokeMethod(this, &ZbDockWidget::DockBack, Qt::QueuedConnection);
        else
            DockBack();
        return;
    }
    QDockWidget::closeEvent(event);
}

void ZbDockWidget::DockBack()
{
    // A queued call may find the dock already docked.
    if (!IsFloatingWindow())
        return;
    m_restorePending = true;
    // Qt docks back only a dock that lies in one of a main window's dock areas.
    setFloating(false);
    if (IsFloatingWindow()) {
        // A dock in a plain layout (the main window's column) takes its place there again once it
        // is a child widget once more; its window goes.
        hide();
        setWindowFlags(Qt::Widget);
        Q_EMIT topLevelChanged(false);
    }
    // Hidden on purpose in the meantime, it comes back when no longer suppressed.
    if (!m_suppressed)
        setVisible(true);
}

void ZbDockWidget::SlotShow()
{
    setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    showNormal();
    activateWindow();
}

void ZbDockWidget::SlotSaveGeometry()
{
    // Without a settings object the geometry is simply not kept.
    if (QSettings* settings = SettingsObject())
        settings->setValue(m_geometryKey, saveGeometry());
}

void ZbDockWidget::SlotRestoreGeometry()
{
    RestoreGeometry(true);
}

void ZbDockWidget::RestoreGeometry(bool finished)
{
    if (QSettings* settings = SettingsObject()) {
        const QByteArray geometry = settings->value(m_geometryKey).toByteArray();
        // With nothing stored yet the dock stays where it is, but the last pass still ends the
        // pending state.
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    if (finished)
        m_restorePending = false;
}

void ZbDockWidget::SetSuppressed(bool suppress)
{
    if (suppress) {
        // A second call must not record again, or it would take the hidden state for the one to
        // return to.
        if (m_suppressed)
            return;
        m_suppressed = true;
        m_wasFloating = IsFloatingWindow();
        m_wasVisible = isVisible();
        hide();
        return;
    }
    if (!m_suppressed) {
        show();
        return;
    }
    m_suppressed = false;
    // A dock that was hidden before it was suppressed stays hidden.
    if (!m_wasVisible)
        return;
    if (m_wasFloating) {
        setFloating(true);
        RestoreGeometry(false);
        QTimer::singleShot(kSettleMs, this, &ZbDockWidget::SlotRestoreGeometry);
    }
    show();
}

void ZbDockWidget::changeEvent(QEvent* event)
{
    QDockWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Setting the features again has Qt name the title bar's buttons in the language now loaded.
    const DockWidgetFeatures shown = features();
    // Qt ignores a call that changes nothing, so one feature is flipped first; XOR gives a
    // different set whether or not the dock was closable.
    setFeatures(shown ^ QDockWidget::DockWidgetClosable);
    setFeatures(shown);
}

/*
 * Cuts long texts to the pixels a control has, and offers the whole text as a tool tip when the
 * drawn one differs. Each control measures its room with TextRoom, and ElidedLine cuts the text to
 * it. The label paints ShownText and both controls compare it with the whole text, so the tool tip
 * follows what is drawn; the combo box paints with the same room. Nothing is cached, so a new
 * size, text or font needs no bookkeeping here.
 */
#include "foundation/zbelided.h"

#include "foundation/namedcombo.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <algorithm>

namespace {

// What an elided text keeps at least: a few characters and the ellipsis.
constexpr int kFewCharacters = 6;

// Shows the whole text, as plain text, as the tool tip of a control that shows it elided, under
// the control's own tool tip if it has one that does not hold the text already; false when the
// control's own tool tip is to be shown as usual.
bool ShowWholeText(QEvent* event, QWidget* control, const QString& whole, const QString& shown)
{
    // A text with line breaks also counts as elided, even where it fits, because its drawn form
    // has spaces in their place.
    if (event->type() != QEvent::ToolTip || shown == whole)
        return false;
    const QString own = control->toolTip();
    // A rich own tip is reduced to its words first, since tags inside it could hide that it
    // already holds the whole text.
    const QString ownText = Qt::mightBeRichText(own) ? QTextDocumentFragment::fromHtml(own).toPlainText() : own;
    if (ownText.contains(whole))
        return false;
    // The conversion escapes markup characters, so a name that looks like HTML shows as typed;
    // each converted text is a paragraph, which puts the control's own tip above the whole text.
    QString tip = Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal);
    if (!own.isEmpty())
        tip = Qt::convertFromPlainText(ownText, Qt::WhiteSpaceNormal) + tip;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, control);
    return true;
}

} // namespace

QString ElidedLine(const QString& text, const QFontMetrics& metrics, Qt::TextElideMode mode, int width)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return metrics.elidedText(line, mode, std::max(width, 0));
}

QString ElidedName(const QString& name, const QFontMetrics& metrics, int characters)
{
    // With an average width of 7 pixels, 20 characters give 140 pixels: narrow letters fit more
    // than 20, wide ones fewer.
    return ElidedLine(name, metrics, Qt::ElideRight, metrics.averageCharWidth() * characters);
}

// ---- ZbElidedLabel

ZbElidedLabel::ZbElidedLabel(Qt::TextElideMode mode, int characters, QWidget* parent)
    : QLabel(parent), m_mode(mode), m_characters(characters)
{
    // The text is painted here as plain text, whatever it holds.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ZbElidedLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    // What the label needs around its text. With 10 pixels of that, 7 per average character and
    // m_characters 50, a text of 900 pixels asks for 360 instead of 910, while a short one keeps
    // its own hint.
    const int beside = hint.width() - fontMetrics().horizontalAdvance(text());
    hint.setWidth(std::min(hint.width(), beside + fontMetrics().averageCharWidth() * m_characters));
    return hint;
}

QSize ZbElidedLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    const int beside = QLabel::sizeHint().width() - fontMetrics().horizontalAdvance(text());
    hint.setWidth(std::min(hint.width(), beside + fontMetrics().averageCharWidth() * kFewCharacters));
    return hint;
}

int ZbElidedLabel::TextRoom() const
{
    // indent() is negative until one is set, and then counts as nothing.
    return contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
}

QString ZbElidedLabel::ShownText() const
{
    return ElidedLine(text(), fontMetrics(), m_mode, TextRoom());
}

bool ZbElidedLabel::event(QEvent* event)
{
    if (ShowWholeText(event, this, text(), ShownText()))
        return true;
    return QLabel::event(event);
}

void ZbElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

// ---- ZbNameComboBox

ZbNameComboBox::ZbNameComboBox(int characters, QWidget* parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(characters);
    ReadComboBoxByName(this);
}

int ZbNameComboBox::TextRoom() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // A field of 120 pixels with a 16 pixel icon leaves 120 - 2 - 20 = 98 for the text.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return room;
}

QString ZbNameComboBox::ShownText() const
{
    return ElidedLine(currentText(), fontMetrics(), Qt::ElideRight, TextRoom());
}

bool ZbNameComboBox::event(QEvent* event)
{
    if (!isEditable() && ShowWholeText(event, this, currentText(), ShownText()))
        return true;
    return QComboBox::event(event);
}

void ZbNameComboBox::paintEvent(QPaintEvent* event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the entry's text elided instead of cut.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        // The label is drawn in the ButtonText colour, so the placeholder's colour has to be put
        // there.
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = ElidedLine(option.currentText, fontMetrics(), Qt::ElideRight, TextRoom());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

/*
 * Builds a row of font controls around one QFont, which the slots change property by property and
 * then announce whole. Alignment is kept in no field: it is read back from the alignment button
 * that is checked, so the code keeps one of the four checked at a time. Font changes travel by
 * signal, while alignment clicks go straight to the pop-up given as parent and then back to the
 * bar, which updates its buttons.
 */
#include "annotation/texteditool.h"

#include "annotation/annotationtoolbar.h"
#include "annotation/textinput.h"
#include "foundation/accessibility.h"

#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QToolButton>

// Without a toolbar the bar starts from a default QFont. The parent may be null too; alignment
// clicks then change just the buttons.
TextEditTool::TextEditTool(IAnnotationHost* host, AnnotationToolbar* toolbar, TextInput* parent)
    : QFrame(parent), m_host(host), m_toolbar(toolbar),
      m_sizes({6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
{
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(false);
    setObjectName(QStringLiteral("editTextTool"));
    if (m_toolbar)
        m_toolbar->GetFont(m_font);

    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("HBoxLayout"));
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_familyBox = new QFontComboBox(this);
    m_familyBox->setObjectName(QStringLiteral("FontComboBox"));
    m_familyBox->setMinimumSize(0, 20);
    m_familyBox->setMaximumSize(152, 20);
    m_familyBox->setEditable(false);
    m_familyBox->setCurrentFont(m_font);
    m_layout->addWidget(m_familyBox);
    // Connected after the current font is set, so filling the box neither runs the slot nor emits
    // a font.
    connect(m_familyBox, &QFontComboBox::currentTextChanged, this, &TextEditTool::SlotSetFontFamily);

    m_sizeBox = new QComboBox(this);
    m_sizeBox->setObjectName(QStringLiteral("WidthComboBox"));
    m_sizeBox->setMinimumSize(0, 20);
    m_sizeBox->setMaximumSize(50, 20);
    m_sizeBox->setEditable(false);
    for (int size : m_sizes)
        m_sizeBox->addItem(QString::number(size));
    // Size 12 gives index 6. A size outside the list, say 13, gives -1: the box then shows no
    // selection, while m_font keeps its 13.
    m_sizeBox->setCurrentIndex(m_sizes.indexOf(m_font.pointSize()));
    m_layout->addWidget(m_sizeBox);
    connect(m_sizeBox, &QComboBox::currentTextChanged, this, &TextEditTool::SlotSetFontSize);

    // Each call appends its button to the layout, so the order of the calls below is the order on
    // screen.
    auto makeButton = [this](const char* name, const char* icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QStringLiteral(":/Images/Resources/") + QString::fromLatin1(icon)));
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setMinimumSize(0, 22);
        button->setMaximumSize(22, 22);
        m_layout->addWidget(button);
        return button;
    };
    m_bold = makeButton("pushButtonBold", "textbold.png");
    m_italic = makeButton("pushButtonItalic", "textitalic.png");
    m_underline = makeButton("pushButtonUline", "textunder.png");
    m_justify = makeButton("pushButtonJustify", "textjustify.png");
    m_left = makeButton("pushButtonLJustify", "textleft.png");
    m_center = makeButton("pushButtonCenter", "textcenter.png");
    m_right = makeButton("pushButtonRJustify", "textright.png");
    // One alignment button must be checked from the start. setChecked() does not emit clicked, so
    // no alignment slot runs here or when Exclusive() changes the buttons.
    m_left->setChecked(true);
    Retranslate();

    connect(m_bold, &QToolButton::clicked, this, &TextEditTool::SlotSetBold);
    connect(m_italic, &QToolButton::clicked, this, &TextEditTool::SlotSetItalic);
    connect(m_underline, &QToolButton::clicked, this, &TextEditTool::SlotSetUnderline);
    // The pop-up's alignment slot runs first, then the bar's own.
    if (parent) {
        // At this moment the newly clicked button and the previous one are both checked. The
        // pop-up's slots therefore apply a fixed alignment of their own and do not ask
        // CurrentAlignment().
        connect(m_justify, &QToolButton::clicked, parent, &TextInput::SlotTextJustify);
        connect(m_left, &QToolButton::clicked, parent, &TextInput::SlotTextLeft);
        connect(m_center, &QToolButton::clicked, parent, &TextInput::SlotTextCenter);
        connect(m_right, &QToolButton::clicked, parent, &TextInput::SlotTextRight);
    }
    connect(m_justify, &QToolButton::clicked, this, &TextEditTool::SlotSetJustifyAlign);
    connect(m_left, &QToolButton::clicked, this, &TextEditTool::SlotSetLeftAlign);
    connect(m_center, &QToolButton::clicked, this, &TextEditTool::SlotSetCenterAlign);
    connect(m_right, &QToolButton::clicked, this, &TextEditTool::SlotSetRightAlign);
}

void TextEditTool::Retranslate()
{
    SetToolTipAndName(m_bold, tr("Bold Text"));
    SetToolTipAndName(m_italic, tr("Italic Text"));
    SetToolTipAndName(m_underline, tr("Underline Text"));
    SetToolTipAndName(m_justify, tr("Justify Text"));
    SetToolTipAndName(m_left, tr("Left Justify Text"));
    SetToolTipAndName(m_center, tr("Center Text"));
    SetToolTipAndName(m_right, tr("Right Justify Text"));
}

void TextEditTool::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

// Left is the fallback, so its button is not asked. The centre value must stay the same
// combination that TextInput::SlotTextCenter sets, because TextDisplayFrame::SetContent compares
// the alignment with it for equality.
Qt::Alignment TextEditTool::CurrentAlignment() const
{
    if (m_justify->isChecked())
        return Qt::AlignJustify;
    if (m_center->isChecked())
        return Qt::AlignHCenter | Qt::AlignVCenter;
    if (m_right->isChecked())
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

void TextEditTool::SlotSetFontFamily(const QString& family)
{
    m_font.setFamily(family);
    Q_EMIT signalNewFont(m_font);
}

void TextEditTool::SlotSetFontSize(const QString& size)
{
    // The entries were made from m_sizes with QString::number, so "12" turns back into 12.
    m_font.setPointSize(size.toInt());
    Q_EMIT signalNewFont(m_font);
}

void TextEditTool::SlotSetBold(bool checked)
{
    // Unchecking sets Normal, whatever weight the font taken from the toolbar had before.
    m_font.setWeight(checked ? QFont::Bold : QFont::Normal);
    Q_EMIT signalNewFont(m_font);
}

void TextEditTool::SlotSetItalic(bool checked)
{
    m_font.setItalic(checked);
    Q_EMIT signalNewFont(m_font);
}

void TextEditTool::SlotSetUnderline(bool checked)
{
    m_font.setUnderline(checked);
    Q_EMIT signalNewFont(m_font);
}

// Gives the four checkable buttons radio behaviour. With left checked, a click on centre arrives
// as checked = true and the other three are cleared. A second click on centre arrives as false,
// because the button has just switched itself off, and it is switched on again; the others are
// already off.
void TextEditTool::Exclusive(QToolButton* chosen, bool checked)
{
    if (!checked) {
        chosen->setChecked(true);
        return;
    }
    for (QToolButton* button : {m_justify, m_left, m_center, m_right}) {
        if (button != chosen)
            button->setChecked(false);
    }
}

void TextEditTool::SlotSetJustifyAlign(bool checked) { Exclusive(m_justify, checked); }
void TextEditTool::SlotSetLeftAlign(bool checked) { Exclusive(m_left, checked); }
void TextEditTool::SlotSetCenterAlign(bool checked) { Exclusive(m_center, checked); }
void TextEditTool::SlotSetRightAlign(bool checked) { Exclusive(m_right, checked); }

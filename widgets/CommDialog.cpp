/*
 * Provides the common message dialog: a background picture, a 13-pixel label and three picture
 * buttons (close, OK, Cancel) at fixed spots on a 420 by 188 form. Subclasses reuse the label and
 * buttons, hide the ones they do not need, and may override OnBtnCancel. SetText and
 * EnableWordWrap both run FitWrappedLabel, which grows a wrapped label about its centre or moves
 * it into a scroll area. Return, Enter or Space press OK while it is shown and enabled. Close
 * rejects; Cancel rejects unless a folder was set, in which case it opens that folder instead.
 */
#include "widgets/CommDialog.h"

#include "widgets/CImageButton.h"
#include "widgets/Messages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The form's label: two lines of the 13-pixel text.
const QRect kLabelRect(40, 70, 351, 41);
// The band a longer wrapped text may grow into, between the title bar of the
// background picture and the button row at y = 140.
const int kWrappedLabelMaxHeight = 88;

CImageButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new CImageButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

CommDialog::CommDialog(QWidget* parent)
    : ImageDialog(parent), m_btnClose(MakeButton(this, "btnclose", QRect(382, 10, 28, 25))),
      m_btnOk(MakeButton(this, "btnok", QRect(80, 140, 91, 21))),
      m_btnCancel(MakeButton(this, "btncancel", QRect(260, 140, 91, 21))), m_label(new QLabel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CommDialog"));
    // The fixed form size that the button and label positions assume.
    resize(420, 188);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(kLabelRect);
    m_label->setStyleSheet(QStringLiteral("font:13px;\ncolor:#606060;"));
    m_label->setWordWrap(false);
    m_label->setText(tr("TextLabel"));

    SetMovable(true);
    setModal(true);
    SetBackgroundImage(QStringLiteral(":/nwu/commdialogbg"));

    m_btnClose->SetImages(
        QStringLiteral(":/nwu/close_small_1"), QStringLiteral(":/nwu/close_small_2"),
        QStringLiteral(":/nwu/close_small_3"), QStringLiteral(":/nwu/close_small_3"));
    m_btnOk->SetImages(QStringLiteral(":/nwu/OK1"), QStringLiteral(":/nwu/OK2"),
                       QStringLiteral(":/nwu/OK3"), QStringLiteral(":/nwu/OK3"));
    m_btnCancel->SetImages(QStringLiteral(":/nwu/NO_1"), QStringLiteral(":/nwu/NO_2"),
                           QStringLiteral(":/nwu/NO_3"), QStringLiteral(":/nwu/NO_3"));

    // A pointer to a virtual slot dispatches to a derived override, so a subclass's own Cancel
    // handling runs.
    connect(m_btnCancel, qOverload<>(&CImageButton::clicked), this, &CommDialog::OnBtnCancel);
    connect(m_btnClose, qOverload<>(&CImageButton::clicked), this, &CommDialog::OnBtnClose);
    connect(m_btnOk, qOverload<>(&CImageButton::clicked), this, &CommDialog::OnBtnOK);
}

void CommDialog::SetText(const QString& text)
{
    m_label->setText(text);
    FitWrappedLabel();
}

QString CommDialog::Text() const
{
    return m_label->text();
}

void CommDialog::EnableWordWrap()
{
    m_label->setWordWrap(true);
    FitWrappedLabel();
}

void CommDialog::FitWrappedLabel()
{
    // A text of three or more lines would be clipped by the form's label, so
    // the label grows about its centre, never over the buttons.
    if (!m_label->wordWrap())
        return;
    m_label->ensurePolished(); // the style sheet's font decides the lines
    const int needed = m_label->heightForWidth(kLabelRect.width());
    // Once the scroll area exists, every later text goes through it, short or not. E.g. if 60
    // pixels are needed, the label spans y 60 to 120 around the centre at 90.
    if (needed <= kWrappedLabelMaxHeight && !m_scroll) {
        // Never shorter than the form's two lines.
        const int height = qMax(kLabelRect.height(), needed);
        m_label->setGeometry(kLabelRect.x(), kLabelRect.center().y() - height / 2,
                             kLabelRect.width(), height);
        return;
    }
    // Longer still: the whole band, and the text scrolls in it; no line is cut.
    if (!m_scroll) {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("labelscroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setWidget(m_label);
        m_label->setAutoFillBackground(false);
    }
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    // The band spans y 46 to 134, clear of the buttons at 140; the width adds the scroll bar so
    // the text keeps its 351 pixels.
    m_scroll->setGeometry(kLabelRect.x(), kLabelRect.center().y() - kWrappedLabelMaxHeight / 2,
                          kLabelRect.width() + bar, kWrappedLabelMaxHeight);
    // At least the band's height, so a short text inside the scroll area still fills it.
    m_label->resize(kLabelRect.width(), qMax(needed, kWrappedLabelMaxHeight));
    m_scroll->show();
}

void CommDialog::ShowOKOnly()
{
    m_btnCancel->hide();
    // E.g. (420 - 91) / 2 = 164 centres the 91-wide OK button.
    m_btnOk->move((width() - m_btnOk->width()) / 2, m_btnOk->y());
}

void CommDialog::SetOpenFolder(const QString& path)
{
    m_folder = path;
    // Hover and pressed share a picture; the fourth picture is the disabled one.
    m_btnCancel->SetImages(
        QStringLiteral(":/nwu/Open-Folder1"), QStringLiteral(":/nwu/Open-Folder2"),
        QStringLiteral(":/nwu/Open-Folder2"), QStringLiteral(":/nwu/Open-Folder3"));
}

void CommDialog::OnBtnCancel()
{
    if (!m_folder.isEmpty()) {
        // The dialog stays open: Cancel now opens the folder instead of closing.
        OpenFolder(m_folder);
        return;
    }
    reject();
}

void CommDialog::OnBtnOK()
{
    accept();
}

void CommDialog::keyPressEvent(QKeyEvent* event)
{
    // isVisibleTo asks whether OK is hidden within the dialog, so the check holds before the
    // dialog itself is shown; with OK hidden or disabled, the key goes to the base handler.
    if (IsDefaultButtonKey(event) && m_btnOk->isVisibleTo(this) && m_btnOk->isEnabled()) {
        OnBtnOK();
        return;
    }
    ImageDialog::keyPressEvent(event);
}

bool CommDialog::IsDefaultButtonKey(const QKeyEvent* event)
{
    // Any modifier other than the keypad flag refuses the key, as with Shift+Return; keypad Enter
    // carries that flag and still counts.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

void CommDialog::OnBtnClose()
{
    // Close always rejects, even when Cancel has been set to open a folder.
    reject();
}

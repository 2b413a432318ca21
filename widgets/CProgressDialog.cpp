#include "widgets/CProgressDialog.h"

#include "widgets/CImageButton.h"

#include <QLabel>
#include <QProgressBar>

namespace {

QString PercentText(int minimum, int maximum, int value)
{
    // 64-bit so that a range spanning the whole int domain does not overflow.
    const qint64 range = qint64(maximum) - minimum;
    const double percent =
        range < 1 ? 0.0 : double(qint64(value) - minimum) * 100.0 / double(range);
    QString text = QString::number(percent, 'f', 2) + QLatin1Char('%');
    if (text.endsWith(QLatin1String(".00%"))) {
        text.chop(4);
        text += QLatin1Char('%');
    }
    return text;
}

} // namespace

CProgressDialog::CProgressDialog(QWidget* parent)
    : CommDialog(parent), m_bar(new QProgressBar(this))
{
    setModal(false);
    setWindowModality(Qt::ApplicationModal);
    CloseButton()->hide();
    OkButton()->hide();

    m_bar->setGeometry(40, 100, 360, 20);
    m_bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // In the pictures' palette; the style sheet also honours the left-aligned text.
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar{border:1px solid #C2EFFD;border-radius:4px;background:#F4FCFF;"
        "color:#24465c;text-align:left;font-size:12px;}"
        "QProgressBar::chunk{border-radius:3px;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "stop:0 #9fe0f0,stop:1 #62c3de);}"));
    Label()->setGeometry(40, 60, 340, 25);

    CancelButton()->SetImages(QStringLiteral(":/nwu/Stop1"), QStringLiteral(":/nwu/Stop2"),
                              QStringLiteral(":/nwu/Stop3"), QStringLiteral(":/nwu/Stop4"));
    CancelButton()->move(325, 140);
}

void CProgressDialog::SetRange(int minimum, int maximum)
{
    m_bar->setRange(minimum, maximum);
}

void CProgressDialog::SetValue(int value)
{
    m_bar->setValue(value);
    // The bar's own value counts: the toolkit ignores one outside the range.
    m_bar->setFormat(PercentText(m_bar->minimum(), m_bar->maximum(), m_bar->value()));
}

QString CProgressDialog::ProgressText() const
{
    return m_bar->format();
}

bool CProgressDialog::IsComplete() const
{
    return m_bar->value() == m_bar->maximum();
}

void CProgressDialog::DisableCancel()
{
    CancelButton()->setEnabled(false);
}

void CProgressDialog::EnableCancel()
{
    CancelButton()->setEnabled(true);
}

void CProgressDialog::reject()
{
    // Escape is Stop: the dialog never goes away while the work goes on.
    if (CancelButton()->isEnabled())
        OnBtnCancel();
}

void CProgressDialog::OnBtnCancel()
{
    // Hidden first, so the page's stop slot finds the dialog already gone.
    hide();
    emit SigCancel();
}

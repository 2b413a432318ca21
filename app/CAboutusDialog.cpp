/*
 * Builds the about box: a background picture, a close button in its top-right corner, and a label
 * that shows the product web address as a link. Clicking the link opens it in the system browser.
 */
#include "app/CAboutusDialog.h"

#include "app/ProductLinks.h"
#include "widgets/CImageButton.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

CAboutusDialog::CAboutusDialog(QWidget* parent) : ImageDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CAboutusDialog"));
    resize(400, 300);
    auto* close = new CImageButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setGeometry(360, 10, 21, 21);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(180, 160, 54, 12);
    QFont font = label->font();
    font.setPointSize(9);
    label->setFont(font);
    label->setText(tr("TextLabel"));

    SetBackgroundImage(QStringLiteral(":/nwu/about_us"));
    SetMovable(true);
    setWindowTitle(QStringLiteral("Orvane"));

    close->SetImages(QStringLiteral(":/nwu/close_small_1"), QStringLiteral(":/nwu/close_small_2"),
                     QStringLiteral(":/nwu/close_small_3"), QString());
    // The position comes from the width after the background is set, 1 pixel in from the top-right
    // corner. At the 400-pixel width with a 21-pixel button, x is 378.
    close->move(width() - close->width() - 1, 1);
    connect(close, qOverload<>(&CImageButton::clicked), this, &QWidget::close);

    const QString address = ProductLinks::WebAddress();
    label->setFixedSize(186, 20);
    label->setStyleSheet(QStringLiteral("font-size:12px;"));
    // The address is both the link's target and its text, so a click hands that same address to
    // openUrl through linkActivated.
    label->setText(QStringLiteral("<a style=\"color: #67d995;\" href=\"%1\">%1</a>").arg(address));
    label->move(192, 112);
    // Sizes the label to the link's text. This replaces the fixed size and geometry set earlier.
    label->adjustSize();
    label->show();
    connect(label, &QLabel::linkActivated, this, &CAboutusDialog::openUrl);
}

void CAboutusDialog::openUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

/*
 * Builds one picture button per base name and centres the buttons in a row; each button accepts
 * the dialog with its own index, and OK and Cancel are hidden.
 */
#include "widgets/CChoiceDialog.h"

#include "widgets/CImageButton.h"

namespace {

const int kButtonRowY = 140;
const int kGap = 14;

} // namespace

CChoiceDialog::CChoiceDialog(const QStringList& choices, QWidget* parent) : CommDialog(parent)
{
    setObjectName(QStringLiteral("CChoiceDialog"));
    EnableWordWrap();
    OkButton()->hide();
    CancelButton()->hide();
    int rowWidth = 0;
    for (const QString& base : choices) {
        auto* button = new CImageButton(this);
        button->setObjectName(base);
        const QString picture = QStringLiteral(":/nwu/") + base;
        button->SetImages(picture + QLatin1Char('1'), picture + QLatin1Char('2'),
                          picture + QLatin1Char('3'), picture + QLatin1Char('3'));
        // The index is the button's position in m_buttons, captured by value.
        const int index = static_cast<int>(m_buttons.size());
        connect(button, qOverload<>(&CImageButton::clicked), this, [this, index]() {
            m_chosen = index;
            accept();
        });
        rowWidth += button->width() + (m_buttons.isEmpty() ? 0 : kGap);
        m_buttons << button;
    }
    // E.g. three 91-pixel buttons: 91 + 105 + 105 = 301, so in a 420-wide dialog x starts at (420
    // - 301) / 2 = 59.
    int x = (width() - rowWidth) / 2;
    for (CImageButton* button : std::as_const(m_buttons)) {
        button->move(x, kButtonRowY);
        x += button->width() + kGap;
    }
}

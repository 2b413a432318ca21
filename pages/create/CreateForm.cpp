/*
 * Builds every widget of the create page on the given ImageDialog at fixed pixel positions and
 * returns their pointers in a CreateForm by value. Each widget is parented to the page, to the
 * size frame or to the list, so Qt deletes them with the page and the returned pointers are only
 * handles. Only layout, text and styling are set here; no signal is connected, so the caller wires
 * the buttons, radio buttons and menu actions after Build returns.
 */
#include "pages/create/CreateForm.h"

#include "pages/create/CollectionView.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyTreeWidget.h"
#include "widgets/FormParts.h"
#include "widgets/ImageDialog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>

namespace {

// Bordered in the size frame's colour (#C2EFFD) with a rounded gradient chunk; with the text
// hidden, the chunk is the gauge's only display.
const char* const kGaugeStyle =
    "QProgressBar{border:1px solid #C2EFFD;border-radius:4px;background:#F4FCFF;}"
    "QProgressBar::chunk{border-radius:3px;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
    "stop:0 #9fe0f0,stop:1 #62c3de);}";

// All three radio buttons share the page as parent, which makes Qt's auto-exclusive radio buttons
// one group.
QRadioButton* MakeRadio(QWidget* page, const char* name, const char* text, const QRect& place)
{
    auto* radio = new QRadioButton(QLatin1String(text), page);
    radio->setObjectName(QLatin1String(name));
    radio->setGeometry(place);
    radio->setStyleSheet(RadioIndicatorStyle());
    return radio;
}

} // namespace

CreateForm CreateForm::Build(ImageDialog* page)
{
    CreateForm f;
    page->setObjectName(QStringLiteral("CPage3"));
    page->setWindowTitle(QStringLiteral("Dialog"));
    page->SetBackgroundImage(QStringLiteral(":/nwu/page3"));

    f.list = new CMyTreeWidget(page);
    f.list->setObjectName(QStringLiteral("list"));
    f.list->move(11, 48);
    f.list->setFixedSize(643, 226);
    CollectionView::SetUp(f.list);

    f.jolet = MakeRadio(page, "jolet", "ISO9660 Jolet", QRect(76, 298, 121, 16));
    f.iso9600 = MakeRadio(page, "iso9600", "ISO9660", QRect(196, 298, 89, 16));
    f.udf = MakeRadio(page, "udf", "UDF ISO", QRect(292, 298, 89, 16));
    // Joliet is checked from the start, so one image type is always chosen.
    f.jolet->setChecked(true);

    f.sizeFrame = new QWidget(page);
    // The "#widget" selector in the style sheet below matches this object name; renaming either
    // one loses the frame's border.
    f.sizeFrame->setObjectName(QStringLiteral("widget"));
    f.sizeFrame->move(11, 333);
    f.sizeFrame->setFixedSize(643, 62);
    // A plain QWidget paints its style sheet only with this attribute.
    f.sizeFrame->setAttribute(Qt::WA_StyledBackground, true);
    f.sizeFrame->setStyleSheet(QStringLiteral("#widget{border:1px solid #C2EFFD;}"));

    f.totalSize = new QLabel(QStringLiteral("Total Size: 0KB"), f.sizeFrame);
    f.totalSize->setObjectName(QStringLiteral("totalsize"));
    f.totalSize->setGeometry(10, 8, 161, 16);
    f.totalSize->setStyleSheet(QStringLiteral("border:none;"));

    f.maxSize = new QLabel(QStringLiteral("Max Size: 5.00 GB"), f.sizeFrame);
    f.maxSize->setObjectName(QStringLiteral("label_2"));
    // Needs the fixed size set above: x = 643 - 121 - 10 = 512, so the label ends 10 px inside the
    // frame's right edge.
    f.maxSize->setGeometry(f.sizeFrame->width() - 121 - 10, 5, 121, 16);
    f.maxSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.maxSize->setStyleSheet(QStringLiteral("border:none;"));

    f.gauge = new QProgressBar(f.sizeFrame);
    f.gauge->setObjectName(QStringLiteral("progressBar"));
    f.gauge->move(10, 26);
    // 643 - 20 = 623 px wide, leaving 10 px on each side like the labels.
    f.gauge->setFixedSize(f.sizeFrame->width() - 20, 27);
    // A percentage scale, the range CollectionView::GaugeValue returns.
    f.gauge->setRange(0, 100);
    f.gauge->setValue(0);
    f.gauge->setTextVisible(false);
    f.gauge->setStyleSheet(QLatin1String(kGaugeStyle));

    f.addFile = MakeButton(page, "addfile", QStringLiteral(":/nwu/addfile"), 15, 419);
    f.addDir = MakeButton(page, "adddir", QStringLiteral(":/nwu/adddir"), 120, 419);
    f.remove = MakeButton(page, "remove", QStringLiteral(":/nwu/Remove"), 220, 419);
    f.create = MakeButton(page, "create", QStringLiteral(":/nwu/Create-IOS"), 546, 417);
    f.back = MakeButton(page, "back", QStringLiteral(":/nwu/Back"), 435, 417);

    // Owned by the list; the three actions are left for the caller to connect.
    f.menu = new QMenu(f.list);
    f.addFiles = f.menu->addAction(QStringLiteral("Add Files(&F)"));
    f.addDirs = f.menu->addAction(QStringLiteral("Add Dirs(&D)"));
    f.menu->addSeparator();
    f.removeAction = f.menu->addAction(QStringLiteral("Remove(&R)"));

    return f;
}

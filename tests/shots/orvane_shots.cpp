#include "app/MainWindow.h"
#include "widgets/CProgressDialog.h"
#include "widgets/CommDialog.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPixmap>

#include <functional>

// Renders each screen offscreen and saves it as <folder>/<name>.png.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("DejaVu Sans"));
    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    QApplication::setFont(font);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    const auto save = [&](const QString& name, QWidget* widget) {
        widget->show();
        QApplication::processEvents();
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    };

    MainWindow home;
    save(QStringLiteral("home"), &home);
    const std::pair<const char*, void (MainWindow::*)()> pages[] = {
        {"page-burn", &MainWindow::onBurn},
        {"page-extract", &MainWindow::onExtract},
        {"page-create", &MainWindow::onCreate},
        {"page-edit", &MainWindow::onEdit},
        {"page-copy", &MainWindow::onCopy}};
    for (const auto& [name, open] : pages) {
        (home.*open)();
        save(QString::fromLatin1(name), &home);
        for (QWidget* child :
             home.findChildren<ImageDialog*>(QString(), Qt::FindDirectChildrenOnly))
            child->hide();
    }

    CommDialog message;
    message.EnableWordWrap();
    message.SetText(QStringLiteral("The image could not be read: it is damaged or not an ISO "
                                   "9660 image. Nothing was changed."));
    message.ShowOKOnly();
    save(QStringLiteral("message"), &message);

    CProgressDialog progress;
    progress.SetText(QStringLiteral("Extracting files..."));
    progress.SetRange(0, 10000);
    progress.SetValue(3725);
    save(QStringLiteral("progress"), &progress);
    return 0;
}

#include "app/MainWindow.h"
#include "runtime/files/Paths.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qDebug() << Util::DataDir();

    // The design's face; systems without it get a clean sans serif.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("DejaVu Sans"));
    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":nwu/logo")));

    qDebug() << QLocale::system().name();
    qDebug() << Util::DataDir();

    int code = 0;
    {
        MainWindow window;
        window.show();
        code = app.exec();
    }
    return code;
}

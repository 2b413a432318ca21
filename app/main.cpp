#include "app/MainWindow.h"
#include "app/TerminationSignals.h"
#include "app/cli/CommandLine.h"
#include "runtime/files/Paths.h"
#include "runtime/files/StagingArea.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>

int main(int argc, char* argv[])
{
    // A verb, --help or --version: the command line, which needs no display.
    if (CommandLine::Wants(argc, argv))
        return CommandLine::Run(argc, argv);

    // The debug texts are for developers: QT_LOGGING_RULES="default.debug=true"
    // (which wins over this) shows them.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    // Ties the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Burn, extract, create, edit and copy ISO "
                                                     "disc images."));
    options.addPositionalArgument(QStringLiteral("image"),
                                  QStringLiteral("An ISO image to open in the extract page."),
                                  QStringLiteral("[image]"));
    options.process(app);

    qDebug() << Util::DataDir();
    // Staging folders of runs that ended without cleaning up (a crash, a kill).
    StagingArea::RemoveStale(Util::DataDir());

    // The design's face; systems without it get a clean sans serif, and names
    // in Chinese, Japanese or Korean the CJK face installed beside it.
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"),
                               {QStringLiteral("DejaVu Sans"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")});
    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    QApplication::setFont(font);
    QIcon icon;
    icon.addFile(QStringLiteral(":nwu/logo"));
    icon.addFile(QStringLiteral(":nwu/logo@2x"));
    QApplication::setWindowIcon(icon);

    qDebug() << QLocale::system().name();
    qDebug() << Util::DataDir();

    TerminationSignals signalWatch;
    int code = 0;
    {
        MainWindow window;
        window.show();
        const QStringList images = options.positionalArguments();
        if (!images.isEmpty())
            QTimer::singleShot(0, &window,
                               [&window, image = images.first()] { window.OpenImage(image); });
        code = app.exec();
    }
    return code;
}

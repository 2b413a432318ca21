/*
 * Renders the program's windows offscreen and saves each as a PNG in the folder named by the first
 * argument, or in the current folder. The home window is shot first, then each page opened through
 * its slot. Next, the create, edit and extract pages are filled from files written into a
 * temporary folder and from ISO images built with genisoimage. PickingPrompter supplies the picks;
 * it is installed through Prompter::Install and the previous prompter is restored afterwards. The
 * data location points into the temporary folder while pages are filled and is reset after. A
 * message box and a progress dialog are shot last.
 */
#include "app/MainWindow.h"
#include "pages/create/CPage3.h"
#include "pages/edit/CPage4.h"
#include "pages/extract/CPage2.h"
#include "runtime/files/Paths.h"
#include "widgets/CMyTreeWidget.h"
#include "widgets/CProgressDialog.h"
#include "widgets/CommDialog.h"
#include "widgets/IPrompter.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidgetItemIterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// Hands the create page the folders and files to add, as a user would pick them.
class PickingPrompter final : public IPrompter
{
public:
    // Answer to both OpenFiles and PickFolders, so callers set it anew before each add.
    QStringList picks;
    // Answer to OpenFile, which names the image the edit page loads.
    QString file;
    void Message(const QString&) override {}
    void FolderMessage(const QString&, const QString&) override {}
    int AskWithImage(const QString&) override { return 0; }
    void PictureNotice(const QString&, int) override {}
    bool AskName(const QString&, QString*) override { return false; }
    QString OpenFile(QWidget*, const QString&) override { return file; }
    QStringList OpenFiles(QWidget*) override { return picks; }
    QString OpenDirectory(QWidget*) override { return {}; }
    QString SaveFile(QWidget*, const QString&) override { return {}; }
    QStringList PickFolders(QWidget*) override { return picks; }
    QStringList PickFilesAndFolders(QWidget*) override { return {}; }
};

bool WriteFile(const QString& path, qint64 size)
{
    // Parent folders are made first, because opening fails when they are missing. The result is
    // false if either opening or resizing fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Sparse: large sizes for the gauge take no room.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The create page with nested folders collected and the size gauge partly
// filled.
void FillCreatePage(CPage3& page, const QString& scratch)
{
    const QString src = scratch + QStringLiteral("/src");
    for (const auto& [path, size] : std::initializer_list<std::pair<const char*, qint64>>{
             {"Photos 2026/Summer/beach.jpg", 3481221},
             {"Photos 2026/Summer/harbour at dusk.jpg", 2876012},
             {"Photos 2026/Winter/snow.png", 1920344},
             {"Videos/holiday.mkv", Q_INT64_C(1717986918)},
             {"Videos/notes.txt", 2201},
             {"Documents/Reports/annual report.pdf", 734003},
             {"Documents/Reports/budget.xlsx", 88012},
             {"Documents/letter.odt", 23110},
             {"backup.img", Q_INT64_C(734003200)},
             {"readme.txt", 1533}})
        WriteFile(src + QLatin1Char('/') + QLatin1String(path), size);

    PickingPrompter user;
    // Install returns the prompter that was in place, and it is put back once both adds are done.
    // Because folder and file picks both return picks, picks is replaced between OnAddDir and
    // OnAddFile.
    IPrompter* previous = Prompter::Install(&user);
    user.picks = {src + QStringLiteral("/Photos 2026"), src + QStringLiteral("/Videos"),
                  src + QStringLiteral("/Documents")};
    page.OnAddDir();
    user.picks = {src + QStringLiteral("/backup.img"), src + QStringLiteral("/readme.txt")};
    page.OnAddFile();
    Prompter::Install(previous);

    auto* list = page.findChild<CMyTreeWidget*>(QStringLiteral("list"));
    list->expandAll();
    // Walks every item of the expanded tree and selects the one labelled Summer. If several were
    // so labelled, the last would stay selected.
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        if ((*it)->text(0) == QLatin1String("Summer"))
            list->setCurrentItem(*it);
    }
}

// An image with a few folders and files of every kind, made with genisoimage.
QString MakeEditImage(const QString& scratch)
{
    const QString src = scratch + QStringLiteral("/edit-src");
    for (const auto& [path, size] : std::initializer_list<std::pair<const char*, qint64>>{
             {"Documents/annual report 2025.pdf", 734003},
             {"Documents/letter.odt", 23110},
             {"Photos/harbour at dusk.jpg", 2876012},
             {"Tools/setup.sh", 4120},
             {"EFI/BOOT/BOOTX64.EFI", 950272},
             {"report 2026 draft.docx", 48211},
             {"report 2026 figures.xlsx", 88012},
             {"Report archive.zip", 10485760},
             {"readme.txt", 1533},
             {"install.exe", 2203648},
             {"autorun.inf", 64}})
        WriteFile(src + QLatin1Char('/') + QLatin1String(path), size);
    const QString image = scratch + QStringLiteral("/Holiday Disc.iso");
    // -R and -J add Rock Ridge and Joliet name records beside the plain ISO 9660 names, and -V
    // sets the volume label.
    QProcess::execute(QStringLiteral("genisoimage"),
                      {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"),
                       QStringLiteral("-V"), QStringLiteral("HOLIDAY"), QStringLiteral("-o"), image,
                       src});
    return image;
}

// An image whose names are longer than the table's columns, in several scripts.
QString MakeLongNamesImage(const QString& scratch)
{
    const QString src = scratch + QStringLiteral("/long-src");
    for (const auto& [path, size] : std::initializer_list<std::pair<const char*, qint64>>{
             {"Installation media for the autumn release/README first.txt", 1533},
             {"Installation media for the autumn release/boot/isolinux.bin", 24576},
             {"Quarterly report of the regional sales offices 2026 (final, signed).pdf", 734003},
             {"Holiday photos from the trip along the northern coast in September.zip",
              Q_INT64_C(184549376)},
             {"partition-backup-of-the-old-laptop-before-reinstalling.img", Q_INT64_C(734003200)},
             {"\u5E74\u5EA6\u5831\u544A\u66F8\u3068\u8CC7\u6599\u4E00\u5F0F.docx", 48211},
             {"\uD55C\uAD6D\uC5B4 \uBB38\uC11C \uBAA8\uC74C.odt", 23110},
             {"short.txt", 64}})
        WriteFile(src + QLatin1Char('/') + QString::fromUtf8(path), size);
    const QString image = scratch + QStringLiteral("/Long names.iso");
    // -joliet-long lets Joliet names pass their usual length limit. -input-charset utf-8 makes
    // genisoimage read the local names as UTF-8, which the non-Latin names need.
    QProcess::execute(QStringLiteral("genisoimage"),
                      {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"),
                       QStringLiteral("-joliet-long"), QStringLiteral("-input-charset"),
                       QStringLiteral("utf-8"), QStringLiteral("-V"), QStringLiteral("LONG NAMES"),
                       QStringLiteral("-o"), image, src});
    return image;
}

// The edit page with an image loaded, a search typed and two rows ticked.
void FillEditPage(CPage4& page, const QString& image)
{
    PickingPrompter user;
    IPrompter* previous = Prompter::Install(&user);
    user.file = image;
    page.OnLoadISO();
    Prompter::Install(previous);
    QElapsedTimer waited;
    waited.start();
    // Listing and unpacking progress only while events are processed. The loop pumps events in
    // steps of up to 20 ms until both end or 60 s pass, so a slow image is shot in whatever state
    // it has reached.
    while ((page.IsListing() || page.IsUnpacking()) && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    page.findChild<QLineEdit*>(QStringLiteral("search"))->setText(QStringLiteral("report"));
    auto* table = page.findChild<QTableWidget*>(QStringLiteral("list"));
    for (int row = 0; row < table->rowCount(); ++row) {
        // Only names starting with "report 2026" are ticked, which here means the draft and the
        // figures. The match is case-sensitive, so "Report archive.zip" stays unticked.
        if (table->item(row, 0)->text().startsWith(QLatin1String("report 2026")))
            table->item(row, 0)->setCheckState(Qt::Checked);
    }
}

} // namespace

// Renders each screen offscreen and saves it as <folder>/<name>.png.
// QT_SCALE_FACTOR=2 renders them as a screen scaled to 200% shows them.
int main(int argc, char* argv[])
{
    // Turns off qDebug output of the default category for the whole run.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QApplication app(argc, argv);
    // When the requested family is missing, Qt tries these families in order, so both Latin and
    // CJK text render with an installed font.
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"),
                               {QStringLiteral("DejaVu Sans"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")});
    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    QApplication::setFont(font);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    // show and processEvents let the widget lay itself out and paint before grab renders it into a
    // pixmap. The file is the name plus .png inside folder.
    const auto save = [&](const QString& name, QWidget* widget) {
        widget->show();
        QApplication::processEvents();
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    };

    MainWindow home;
    save(QStringLiteral("home"), &home);
    // Pairs of shot name and MainWindow slot; each slot is called through its member pointer to
    // switch the window to that page.
    const std::pair<const char*, void (MainWindow::*)()> pages[] = {
        {"page-burn", &MainWindow::onBurn},
        {"page-extract", &MainWindow::onExtract},
        {"page-create", &MainWindow::onCreate},
        {"page-edit", &MainWindow::onEdit},
        {"page-copy", &MainWindow::onCopy}};
    for (const auto& [name, open] : pages) {
        (home.*open)();
        save(QString::fromLatin1(name), &home);
        // Hides any ImageDialog that is a direct child of the window, so a dialog opened by one
        // page does not cover the next shot.
        for (QWidget* child :
             home.findChildren<ImageDialog*>(QString(), Qt::FindDirectChildrenOnly))
            child->hide();
    }

    // Holds the written files, the images and the data folder. QTemporaryDir removes it when main
    // returns.
    QTemporaryDir scratch(QStringLiteral("/tmp/orvane-shots-XXXXXX"));
    Util::SetDataLocationForTesting(scratch.filePath(QStringLiteral("data")));
    home.onCreate();
    const QList<CPage3*> createPages =
        home.findChildren<CPage3*>(QString(), Qt::FindDirectChildrenOnly);
    // Each onCreate adds a CPage3 as a direct child, and last() takes the newest. Every create
    // page is deleted after the shot, so none is left behind the edit page.
    CPage3* create = createPages.last();
    FillCreatePage(*create, scratch.path());
    save(QStringLiteral("page-create-filled"), &home);
    for (CPage3* page : createPages)
        delete page;

    home.onEdit();
    const QList<CPage4*> editPages =
        home.findChildren<CPage4*>(QString(), Qt::FindDirectChildrenOnly);
    FillEditPage(*editPages.last(), MakeEditImage(scratch.path()));
    save(QStringLiteral("page-edit-filled"), &home);
    for (CPage4* page : editPages)
        delete page;
    Util::SetDataLocationForTesting(QString());

    // The extract page with long names, as a file named on the command line opens it.
    Util::SetDataLocationForTesting(scratch.filePath(QStringLiteral("data")));
    home.OpenImage(MakeLongNamesImage(scratch.path()));
    // If VisiblePage is not a CPage2 after OpenImage, qobject_cast yields null and the extract
    // shot is skipped.
    if (auto* extract = qobject_cast<CPage2*>(home.VisiblePage())) {
        QElapsedTimer waited;
        waited.start();
        while (extract->IsListing() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        auto* table = extract->findChild<QTableWidget*>(QStringLiteral("list"));
        for (int row = 0; row < table->rowCount(); ++row) {
            // Ticks the row of the long report name, matched case-sensitively by its first word.
            if (table->item(row, 0)->text().startsWith(QLatin1String("Quarterly")))
                table->item(row, 0)->setCheckState(Qt::Checked);
        }
        save(QStringLiteral("page-extract-filled"), &home);
        extract->hide();
    }
    Util::SetDataLocationForTesting(QString());

    CommDialog message;
    message.EnableWordWrap();
    message.SetText(QStringLiteral("The image could not be read: it is damaged or not an ISO "
                                   "9660 image. Nothing was changed."));
    message.ShowOKOnly();
    save(QStringLiteral("message"), &message);

    CProgressDialog progress;
    progress.SetText(QStringLiteral("Extracting files..."));
    progress.SetRange(0, 10000);
    // 3725 on a range of 0 to 10000 shows the bar 37.25% full.
    progress.SetValue(3725);
    save(QStringLiteral("progress"), &progress);
    return 0;
}

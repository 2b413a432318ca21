#pragma once

#include "widgets/IPrompter.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Item;

// What the page benchmarks share: the images they build for themselves, the
// tool run alone on the same data, a heartbeat that measures how long the
// window's event loop did not run, peak memory and the report.
namespace BenchKit {

// The images the benchmarks load; each built once and kept for later runs in
// Folder() (ORVANE_BENCH_DIR, else /tmp/orvane-bench-<uid>).
enum class Case
{
    EmptyFolders,   // 100 folders x 1,000 empty files (xorriso, Rock Ridge + Joliet)
    EmptyOneFolder, // 50,000 empty files in one folder (genisoimage, Rock Ridge + Joliet)
    Data,           // 100 folders x 999 files of 100 bytes: 100,000 entries (genisoimage)
    DataOneFolder,  // 50,000 files of 100 bytes in one folder (genisoimage, Rock Ridge + Joliet)
};

// "empty-folders", "empty-one-folder", "data", "data-one-folder".
QString CaseName(Case which);
bool ParseCase(const QString& name, Case* which);
QStringList CaseNames();

QString Folder();
// The image of the case (scaled to about `entries` when > 0), built when
// missing; empty when building failed (the reason printed).
QString Image(Case which, int entries = 0);

// Prints a line on standard output at once.
void Print(const QString& text);

// Wall time of the program run alone, its output read and dropped; -1 on
// failure. The program's own environment unless one is given.
double ToolMs(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment());
// Two programs started together, until both have ended; -1 on failure.
double ToolsSideBySideMs(const QString& program, const QStringList& first,
                         const QStringList& second);

// Peak resident memory of this process so far, in MiB.
double PeakRssMiB();
// Processor time (user + system) of this process and of its ended children so far.
double SelfCpuMs();
double ChildrenCpuMs();

// Runs the event loop until done() holds (checked every millisecond) or the
// time limit passes. Meanwhile measures the longest time between two turns of
// the loop: the longest the window was frozen. start() runs inside the
// measured time, as a click would.
struct LoopRun
{
    double ms = -1;         // from start() to done(); -1 when the limit passed
    double maxFreezeMs = 0; // longest gap between two heartbeats
};
LoopRun RunUntil(const std::function<void()>& start, const std::function<bool()>& done,
                 int limitMs = 30 * 60 * 1000);

// Runs the event loop for a while: a page just shown paints for the first
// time (fonts, style sheets, pictures), which is not the work measured.
void Settle(int ms = 300);

double Median(QList<double> values);

// Entries below item, at every depth.
int CountEntries(const Item& item);

// One round pairs the tool alone with the page on the same data.
struct Round
{
    double toolMs = 0;
    double pageMs = 0;
    double freezeMs = 0;
    double toolCpuMs = 0; // the tool's processor time
    double pageCpuMs = 0; // the program's and its tools' processor time
};
// Prints the rounds, the median ratio page/tool (wall time, and processor
// time, which the load of other programs moves less), the longest freeze and
// the peak memory.
void Report(const QString& title, const QString& toolName, const QList<Round>& rounds);

// Answers the file dialog with the image; every other question is recorded.
class Prompter final : public IPrompter
{
public:
    QString openFile;
    QString saveAs;
    QStringList folders;   // what the folder picker answers
    QString openDirectory; // what the folder dialog answers
    QStringList picked;    // what the file-and-folder picker answers
    QStringList messages;

    void Message(const QString& text) override { messages << text; }
    void FolderMessage(const QString& text, const QString&) override { messages << text; }
    int AskWithImage(const QString&) override { return 0; }
    void PictureNotice(const QString&, int) override {}
    bool Ask(const QString& text) override
    {
        messages << text;
        return false;
    }
    bool AskName(const QString&, QString*) override { return false; }
    QString OpenFile(QWidget*, const QString&) override { return openFile; }
    QStringList OpenFiles(QWidget*) override { return {}; }
    QString OpenDirectory(QWidget*) override { return openDirectory; }
    QString SaveFile(QWidget*, const QString&) override { return saveAs; }
    QStringList PickFolders(QWidget*) override { return folders; }
    QStringList PickFilesAndFolders(QWidget*) override { return picked; }
};

// Command line of a page bench: "<case> [rounds] [entries]".
struct Arguments
{
    Case which = Case::EmptyFolders;
    int rounds = 3;
    int entries = 0;
};
bool ParseArguments(int argc, char* argv[], const char* usage, Arguments* parsed);

} // namespace BenchKit

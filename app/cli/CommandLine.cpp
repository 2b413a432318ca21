/*
 * Decides whether the program was started for the command line and, if so, runs one verb without a
 * display. Wants looks only at the raw argv, before any Qt application exists, so main can choose
 * between this and the window. Run then builds a QCoreApplication, answers version and help
 * itself, clears stale staging folders and hands the words after the verb to the matching CliVerbs
 * function. Both functions go through kVerbs, so they agree on what counts as a verb.
 */
#include "app/cli/CommandLine.h"

#include "app/cli/CliJobRunner.h"
#include "app/cli/CliVerbs.h"
#include "runtime/files/Paths.h"
#include "runtime/files/StagingArea.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// The verbs accepted as the first word; IsVerb matches them exactly and with case, so "List" is
// not a verb.
const char* const kVerbs[] = {"list", "extract", "create", "edit", "checksum"};

QString Help()
{
    return QStringLiteral(
        "Usage: orvane [IMAGE]\n"
        "       orvane VERB [OPTIONS] ARGUMENTS\n"
        "\n"
        "Burn, extract, create, edit and copy ISO disc images. Without a verb the\n"
        "window opens; IMAGE opens in its extract page.\n"
        "\n"
        "Verbs (each runs without a display; \"orvane VERB --help\" tells more):\n"
        "  list IMAGE                    every entry: type, size, time, path\n"
        "  extract IMAGE DEST [PATH...]  entries of IMAGE into the folder DEST\n"
        "  create OUT SOURCE...          a new image from files and folders\n"
        "  edit IMAGE OUT [CHANGES...]   IMAGE with changes saved as OUT, booting as\n"
        "                                IMAGE did\n"
        "  checksum IMAGE                its checksum, compared with the published one\n"
        "\n"
        "Options:\n"
        "  -h, --help      this help\n"
        "  -v, --version   the version\n"
        "\n"
        "Progress and messages go to standard error: a bar on a terminal, plain lines\n"
        "otherwise. Ctrl+C stops the work and removes what it had begun.\n"
        "Exit status: 0 done, 1 failed, 2 wrong usage, 130 stopped.");
}

bool IsVerb(const char* word)
{
    for (const char* verb : kVerbs)
        if (std::strcmp(word, verb) == 0)
            return true;
    return false;
}

// Also accepts --help-all, which Help does not list; Run answers it with the help text and the
// done status.
bool IsHelpOrVersion(const char* word)
{
    return std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0 ||
           std::strcmp(word, "-v") == 0 || std::strcmp(word, "--version") == 0 ||
           std::strcmp(word, "--help-all") == 0;
}

} // namespace

namespace CommandLine {

// Any option as the first word goes to the command line; for example "orvane --foo" reaches Run,
// which prints the help to standard error with the usage status.
bool Wants(int argc, char** argv)
{
    if (argc < 2)
        return false;
    // A verb, or an option: the window takes none.
    if (IsVerb(argv[1]) || argv[1][0] == '-')
        return true;
    // Scans every word, so "orvane disc.iso --help" is answered here even though its first word is
    // an image.
    for (int i = 1; i < argc; ++i)
        if (IsHelpOrVersion(argv[i]))
            return true;
    return false;
}

int Run(int argc, char** argv)
{
    // The debug texts are for developers, as in the window.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    // The program name is dropped and the verb is taken off, so args holds only the words after
    // the verb, as the CliVerbs functions expect.
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString first = args.isEmpty() ? QString() : args.takeFirst();
    // Only the first word is tested for the version.
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        std::printf("orvane %s\n", ORVANE_VERSION);
        return CliJobRunner::kDone;
    }
    // Every word that is not a verb ends here: the help goes to standard output with the done
    // status when it was asked for, and otherwise to standard error with the usage status.
    if (!IsVerb(qPrintable(first))) {
        const bool asked = IsHelpOrVersion(qPrintable(first));
        std::fprintf(asked ? stdout : stderr, "%s\n", qPrintable(Help()));
        return asked ? CliJobRunner::kDone : CliJobRunner::kUsage;
    }
    // Staging folders of runs that ended without cleaning up.
    StagingArea::RemoveStale(Util::DataDir());
    if (first == QLatin1String("list"))
        return CliVerbs::List(args);
    if (first == QLatin1String("extract"))
        return CliVerbs::Extract(args);
    if (first == QLatin1String("create"))
        return CliVerbs::Create(args);
    if (first == QLatin1String("checksum"))
        return CliVerbs::Checksum(args);
    // Edit is the fallback because IsVerb has already narrowed first to the five verbs, and "edit"
    // is the only one not tested above.
    return CliVerbs::Edit(args);
}

} // namespace CommandLine

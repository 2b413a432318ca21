/*
 * Implements the command-line verbs list, extract, create, edit and checksum. Each verb splits its
 * arguments with Split and answers --help with its Usage text on standard output. Misuse is
 * reported through UsageError with status 2. Otherwise the verb builds a job, runs it with
 * CliJobRunner and returns the runner's status. Verbs that need the image's tree read it first
 * through ListInto. Jobs that ask questions get a CliQuestions answering from the options; a stop
 * caused by a refused question becomes a failure, with the questions printed.
 */
#include "app/cli/CliVerbs.h"

#include "app/cli/CliJobRunner.h"
#include "app/cli/CliQuestions.h"
#include "runtime/build/CollectionEntries.h"
#include "runtime/build/CreateJob.h"
#include "runtime/edit/EditLoadJob.h"
#include "runtime/edit/EditSaveJob.h"
#include "runtime/edit/EditSession.h"
#include "runtime/extract/ExtractJob.h"
#include "runtime/files/Paths.h"
#include "runtime/files/StagingArea.h"
#include "runtime/items/ImageReadJob.h"
#include "runtime/items/ItemTree.h"
#include "runtime/verify/ChecksumJob.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <functional>

namespace {

void Say(const QString& text)
{
    // Messages go to standard error, keeping standard output for help texts, listings and
    // checksums.
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Prints the problem and a pointer to the verb's help, then returns the usage status 2.
int UsageError(const QString& verb, const QString& text)
{
    Say(QStringLiteral("orvane %1: %2").arg(verb, text));
    Say(QStringLiteral("Try \"orvane %1 --help\".").arg(verb));
    return CliJobRunner::kUsage;
}

// The words of a verb: options (with their values where they take one) and
// the rest in order; "--" ends the options.
struct Words
{
    // Each option with its value (empty for a flag), in the order given on the command line.
    QList<QPair<QString, QString>> options;
    QStringList rest;
    // Set on the first misuse; options and rest are then incomplete.
    QString error;
    bool help = false;
};

// A word not starting with '-', the word "-" alone, and every word after "--" go to rest. --help
// and -h set help wherever they stand before "--". Options keep their order, which Edit uses to
// apply changes in that order.
Words Split(const QStringList& args, const QStringList& flags, const QStringList& valued)
{
    Words words;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args.at(i);
        if (optionsEnded || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            words.rest << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            words.help = true;
            continue;
        }
        QString name = word;
        QString value;
        bool hasValue = false;
        // Only a long option splits at '=': "--label=Disc 1" gives the name --label and the value
        // "Disc 1". A short option containing '=' is looked up whole.
        if (const qsizetype eq = word.indexOf(QLatin1Char('=')); eq > 0 && word.startsWith("--")) {
            name = word.left(eq);
            value = word.mid(eq + 1);
            hasValue = true;
        }
        // A flag given with a value, such as --overwrite=yes, is not taken as that flag. It ends
        // as an unknown option unless the same name also takes a value.
        if (flags.contains(name) && !hasValue) {
            words.options.append({name, QString()});
        } else if (valued.contains(name)) {
            if (!hasValue) {
                // A valued option as the last word has no value to take, so the split stops with
                // an error.
                if (i + 1 >= args.size()) {
                    words.error = QStringLiteral("%1 needs a value").arg(name);
                    return words;
                }
                // The next word is taken as the value even if it starts with '-'.
                value = args.at(++i);
            }
            words.options.append({name, value});
        } else {
            // The first error stops the split, and any later words are not read.
            words.error = QStringLiteral("unknown option %1").arg(word);
            return words;
        }
    }
    return words;
}

bool Has(const Words& words, const QString& name)
{
    for (const auto& option : words.options)
        if (option.first == name)
            return true;
    return false;
}

QString Value(const Words& words, const QString& name)
{
    // A repeated option gives its last value: --type udf --type iso9660 yields iso9660.
    QString value;
    for (const auto& option : words.options)
        if (option.first == name)
            value = option.second;
    return value;
}

// A name as one line: the characters that would break it are written out.
QString Escaped(QString text)
{
    // Backslashes are doubled first, so the backslashes added by the later replacements are not
    // doubled again. A tab becomes the two characters \t.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return text;
}

QString ShownPath(const QString& itemPath)
{
    // Item paths separate their levels with backslashes, as Extract's lookups show; here they are
    // turned to slashes for printing and for matching link targets.
    return QString(itemPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Reads the image's tree into tree; the exit status. What could not be shown
// is said on the error stream.
int ListInto(ItemTree& tree, const QString& image, std::unique_ptr<ImageReadJob>* kept = nullptr)
{
    if (!QFileInfo(image).isFile()) {
        Say(QStringLiteral("The image could not be read: %1 is not a file.").arg(image));
        return CliJobRunner::kFailed;
    }
    auto job = std::make_unique<ImageReadJob>(QFileInfo(image).absoluteFilePath());
    CliJobRunner runner;
    // Read quietly: no progress is drawn, and only the outcome's text appears if the read fails.
    const int status = runner.Run(*job, true);
    if (status == CliJobRunner::kDone)
        tree.root.children = job->TakeRoot().children;
    // The reader is handed over whatever the status; callers that get kDone then use its Contents
    // and Duplicates.
    if (kept)
        *kept = std::move(job);
    return status;
}

} // namespace

namespace CliVerbs {

// An unknown verb yields an empty text.
QString Usage(const QString& verb)
{
    if (verb == QLatin1String("list"))
        return QStringLiteral(
            "Usage: orvane list IMAGE\n"
            "Lists every entry of IMAGE, one line each: its type (d folder, f file, l link),\n"
            "its size in bytes (- for a folder or a link), its time and its path inside\n"
            "the image (for a link, \" -> \" and what it points at), under the names the\n"
            "image gives a Linux reader (Rock Ridge, else Joliet, else ISO 9660, or UDF),\n"
            "separated by tabs. A backslash, line break, carriage return or tab in a name\n"
            "is written as \\\\, \\n, \\r or \\t.");
    if (verb == QLatin1String("extract"))
        return QStringLiteral(
            "Usage: orvane extract [--overwrite | --skip-existing] IMAGE DEST [PATH...]\n"
            "Extracts the entries of IMAGE named by PATH (paths inside the image, such as\n"
            "boot/grub), or every entry of its top folder when none is named, into the\n"
            "folder DEST, each under its own name. Links stay links; nothing is written\n"
            "through a link or outside DEST.\n"
            "  --overwrite       replace what DEST already holds under an entry's name\n"
            "  --skip-existing   keep what DEST already holds; where DEST does not tell\n"
            "                    apart names that differ only in case, extract one of each\n"
            "Without either, an entry DEST already holds is an error and nothing changes.");
    if (verb == QLatin1String("create"))
        return QStringLiteral(
            "Usage: orvane create [--type iso9660|joliet|udf] [--label TEXT] [--overwrite]\n"
            "                     OUT SOURCE...\n"
            "Makes the image OUT from the files and folders SOURCE (each under its own\n"
            "name in the image's top folder) with genisoimage. Types: joliet (ISO 9660\n"
            "with Joliet and Rock Ridge, the default), iso9660 (ISO 9660 with Rock Ridge),\n"
            "udf (a UDF bridge with Joliet and Rock Ridge). --label sets the volume id.\n"
            "An existing OUT is replaced only with --overwrite.");
    if (verb == QLatin1String("checksum"))
        return QStringLiteral(
            "Usage: orvane checksum [--algorithm sha256|sha512|sha1|md5] [--check FILE|HASH]\n"
            "                       IMAGE\n"
            "Computes the checksum of IMAGE (SHA-256 unless told) and prints it as\n"
            "sha256sum does. It is compared with the one a checksum file lists (FILE, or\n"
            "else SHA256SUMS, IMAGE.sha256 and the like found beside the image) or with a\n"
            "HASH given; a mismatch is an error.");
    if (verb == QLatin1String("edit"))
        return QStringLiteral(
            "Usage: orvane edit IMAGE OUT [--add SOURCE=/PATH]... [--delete /PATH]...\n"
            "                   [--rename /OLD=/NEW]... [--mkdir /PATH]... [--overwrite]\n"
            "Saves IMAGE with the changes, made in the order given, as the new image OUT,\n"
            "exactly as the window's edit page saves: every boot record and the system\n"
            "area are kept. Paths inside the image begin with \"/\". An existing OUT is\n"
            "replaced only with --overwrite.");
    return {};
}

int List(const QStringList& args)
{
    // list takes no options, so any word starting with '-' other than "-", "--", -h and --help is
    // an error.
    const Words words = Split(args, {}, {});
    if (words.help) {
        std::printf("%s\n", qPrintable(Usage(QStringLiteral("list"))));
        return CliJobRunner::kDone;
    }
    if (!words.error.isEmpty())
        return UsageError(QStringLiteral("list"), words.error);
    if (words.rest.size() != 1)
        return UsageError(QStringLiteral("list"), QStringLiteral("one image is needed"));
    ItemTree tree;
    std::unique_ptr<ImageReadJob> reader;
    const int status = ListInto(tree, words.rest.first(), &reader);
    if (status != CliJobRunner::kDone)
        return status;
    // Link targets come from the reader's entries, keyed by slash-separated path, which is why
    // each item is looked up through ShownPath.
    QHash<QString, QString> targets;
    for (const Iso9660Reader::Entry& entry : reader->Contents()->volume.entries)
        if (entry.isLink)
            targets.insert(entry.path, entry.linkTarget);
    // Prints depth first, so a folder's line comes before the lines of everything in it. The
    // std::function lets the lambda call itself.
    const std::function<void(const Item&)> print = [&print, &targets](const Item& folder) {
        for (const Item& item : folder.children) {
            const bool link = item.tag == ItemTag::Link;
            QString path = Escaped(ShownPath(item.path));
            if (link)
                path += QStringLiteral(" -> ") + Escaped(targets.value(ShownPath(item.path)));
            // Tab-separated columns: type d, l or f; size, or - for a folder, a link or an unknown
            // size; time, or - when there is none; then the path.
            std::printf("%s\t%s\t%s\t%s\n", item.isDir ? "d" : (link ? "l" : "f"),
                        item.isDir || link || item.size.isEmpty() ? "-" : qPrintable(item.size),
                        item.time.isEmpty() ? "-" : qPrintable(item.time), qPrintable(path));
            if (item.isDir)
                print(item);
        }
    };
    print(tree.root);
    // Flushing surfaces a write error on standard output, such as a closed pipe, and that becomes
    // the failure status.
    return std::fflush(stdout) == 0 ? CliJobRunner::kDone : CliJobRunner::kFailed;
}

int Extract(const QStringList& args)
{
    const QString verb = QStringLiteral("extract");
    const Words words =
        Split(args, {QStringLiteral("--overwrite"), QStringLiteral("--skip-existing")}, {});
    if (words.help) {
        std::printf("%s\n", qPrintable(Usage(verb)));
        return CliJobRunner::kDone;
    }
    if (!words.error.isEmpty())
        return UsageError(verb, words.error);
    const bool overwrite = Has(words, QStringLiteral("--overwrite"));
    const bool skip = Has(words, QStringLiteral("--skip-existing"));
    if (overwrite && skip)
        return UsageError(verb,
                          QStringLiteral("--overwrite and --skip-existing exclude each other"));
    if (words.rest.size() < 2)
        return UsageError(verb, QStringLiteral("an image and a folder are needed"));
    const QString image = words.rest.at(0);
    // Made absolute before any job runs, so the destination stays fixed whatever the jobs do.
    const QString dest = QFileInfo(words.rest.at(1)).absoluteFilePath();
    ItemTree tree;
    std::unique_ptr<ImageReadJob> lister;
    int status = ListInto(tree, image, &lister);
    if (status != CliJobRunner::kDone)
        return status;
    QList<const Item*> chosen;
    for (const QString& path : words.rest.mid(2)) {
        // "/boot//grub/" splits to boot and grub and is found as boot\grub. "/" alone gives no
        // parts and counts as no entry.
        QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const Item* item = parts.isEmpty() ? nullptr : tree.Find(parts.join(QLatin1Char('\\')));
        // Every named path is checked before extracting starts, so one bad path leaves DEST
        // untouched.
        if (!item) {
            Say(QStringLiteral("%1 holds no entry %2; nothing was extracted.").arg(image, path));
            return CliJobRunner::kFailed;
        }
        chosen << item;
    }
    // With no paths named, every top-level entry is chosen.
    if (words.rest.size() == 2)
        for (const Item& item : tree.root.children)
            chosen << &item;
    // Reached only when no paths were named and the image's top folder is empty.
    if (chosen.isEmpty()) {
        Say(QStringLiteral("%1 holds nothing to extract.").arg(image));
        return CliJobRunner::kFailed;
    }
    QStringList answers;
    // Answers are listed in order of preference; CliQuestions picks the first of them that a
    // question offers.
    if (overwrite)
        answers << QStringLiteral("Replace-All");
    if (skip)
        answers << QStringLiteral("Skip-Existing") << QStringLiteral("Extract-One-Of-Each")
                << QStringLiteral("Extract-The-Rest");
    // yes is false, so every yes/no question is refused and stops the job rather than being
    // assumed.
    CliQuestions questions(answers, false);
    // chosen points into tree, which is not changed after this. The reader's duplicates and
    // contents are passed on rather than read from the image again.
    ExtractJob job(QFileInfo(image).absoluteFilePath(), tree, chosen, dest, lister->Duplicates(),
                   lister->Contents());
    job.SetQuestions(&questions);
    CliJobRunner runner;
    status = runner.Run(job);
    // A stop with refused questions came from a missing answer rather than a signal, so it is
    // reported as a failure together with those questions.
    if (status == CliJobRunner::kStopped && !questions.Refused().isEmpty()) {
        for (const QString& question : questions.Refused())
            Say(question);
        Say(QStringLiteral("Nothing was extracted: give --overwrite or --skip-existing to say "
                           "what to do."));
        return CliJobRunner::kFailed;
    }
    return status;
}

int Create(const QStringList& args)
{
    const QString verb = QStringLiteral("create");
    const Words words = Split(args, {QStringLiteral("--overwrite")},
                              {QStringLiteral("--type"), QStringLiteral("--label")});
    if (words.help) {
        std::printf("%s\n", qPrintable(Usage(verb)));
        return CliJobRunner::kDone;
    }
    if (!words.error.isEmpty())
        return UsageError(verb, words.error);
    if (words.rest.size() < 2)
        return UsageError(verb,
                          QStringLiteral("an output file and at least one source are needed"));
    static const QHash<QString, MkisofsCommand::ImageType> kTypes{
        {QStringLiteral("joliet"), MkisofsCommand::Joliet},
        {QStringLiteral("iso9660"), MkisofsCommand::Iso9660},
        {QStringLiteral("udf"), MkisofsCommand::Udf}};
    // Without --type, joliet is used. The name must match exactly, so "Joliet" is refused.
    const QString typeName = Has(words, QStringLiteral("--type"))
                                 ? Value(words, QStringLiteral("--type"))
                                 : QStringLiteral("joliet");
    if (!kTypes.contains(typeName))
        return UsageError(verb, QStringLiteral("unknown type %1").arg(typeName));
    const MkisofsCommand::ImageType type = kTypes.value(typeName);
    const QString output = QFileInfo(words.rest.first()).absoluteFilePath();
    // Checked before anything is staged or built.
    if (QFileInfo::exists(output) && !Has(words, QStringLiteral("--overwrite"))) {
        Say(QStringLiteral("%1 exists; nothing was made. Give --overwrite to replace it.")
                .arg(output));
        return CliJobRunner::kFailed;
    }
    // The staging area is made under the data folder and must be ready before any source is read;
    // its folder becomes the job's list folder.
    StagingArea staging(Util::DataDir());
    if (!staging.IsReady()) {
        Say(staging.ErrorText());
        return CliJobRunner::kFailed;
    }
    ItemTree collection;
    for (const QString& source : words.rest.mid(1)) {
        // cleanPath drops a trailing slash before the path is made absolute, so "photos/" is taken
        // as the folder photos.
        const QString absolute = QFileInfo(QDir::cleanPath(source)).absoluteFilePath();
        const QString name = CollectionEntries::NameOf(absolute);
        // Names must be unique in the top folder; the first clash stops before anything is made.
        if (collection.Find(name)) {
            Say(QStringLiteral("Two sources have the name %1 in the image's top folder; nothing "
                               "was made.")
                    .arg(name));
            return CliJobRunner::kFailed;
        }
        Item item;
        QString problem;
        if (!CollectionEntries::Make(absolute, name, &item, &problem)) {
            Say(problem);
            return CliJobRunner::kFailed;
        }
        // The subtree is taken off before Insert and then moved onto the item the tree holds,
        // found again by name.
        ItemChildren children = std::move(item.children);
        collection.Insert(item);
        if (Item* inserted = collection.Find(name))
            inserted->children = std::move(children);
    }
    CreateJob::Settings settings;
    settings.type = type;
    settings.output = output;
    settings.listFolder = staging.Path();
    settings.largeFiles = CollectionEntries::LargeFiles(collection.root);
    settings.label = Value(words, QStringLiteral("--label"));
    // Large files are refused up front when the chosen type cannot hold them, and the message
    // names all of them.
    if (!settings.largeFiles.isEmpty() && !MkisofsCommand::HoldsLargeFiles(type)) {
        Say(MkisofsCommand::LargeFilesRefusal(type,
                                              settings.largeFiles.join(QStringLiteral(", "))));
        return CliJobRunner::kFailed;
    }
    // No answers and no yes: any question the job asks is refused, which stops the job.
    CliQuestions questions({}, false);
    CreateJob job(collection.root, settings);
    job.SetQuestions(&questions);
    CliJobRunner runner;
    const int status = runner.Run(job);
    if (status == CliJobRunner::kStopped && !questions.Refused().isEmpty()) {
        for (const QString& question : questions.Refused())
            Say(question);
        Say(QStringLiteral("Nothing was made: the sources above cannot be put into an image."));
        return CliJobRunner::kFailed;
    }
    return status;
}

int Edit(const QStringList& args)
{
    const QString verb = QStringLiteral("edit");
    const Words words = Split(args, {QStringLiteral("--overwrite")},
                              {QStringLiteral("--add"), QStringLiteral("--delete"),
                               QStringLiteral("--rename"), QStringLiteral("--mkdir")});
    if (words.help) {
        std::printf("%s\n", qPrintable(Usage(verb)));
        return CliJobRunner::kDone;
    }
    if (!words.error.isEmpty())
        return UsageError(verb, words.error);
    if (words.rest.size() != 2)
        return UsageError(verb, QStringLiteral("an image and an output file are needed"));
    // SOURCE=/PATH and /OLD=/NEW are cut where the image path begins: at the
    // last "=/".
    struct Change
    {
        QString kind;
        QString first;
        QString second;
    };
    QList<Change> changes;
    for (const auto& [name, value] : words.options) {
        if (name == QLatin1String("--overwrite"))
            continue;
        // --delete and --mkdir keep their whole value in first.
        Change change{name, value, QString()};
        if (name == QLatin1String("--add") || name == QLatin1String("--rename")) {
            // "notes.txt=/doc/notes.txt" gives notes.txt and /doc/notes.txt, with the slash kept
            // in the image path. Cutting at the last "=/" lets a source contain "=/" itself:
            // "a=/b=/c" gives the source a=/b and the image path /c.
            const qsizetype cut = value.lastIndexOf(QStringLiteral("=/"));
            // cut < 0 means there is no "=/" at all, and cut == 0 means the first part is empty;
            // both count as misuse.
            if (cut <= 0)
                return UsageError(verb, QStringLiteral("%1 %2: write it as %3")
                                            .arg(name, value,
                                                 name == QLatin1String("--add")
                                                     ? QStringLiteral("SOURCE=/PATH")
                                                     : QStringLiteral("/OLD=/NEW")));
            change.first = value.left(cut);
            change.second = value.mid(cut + 1);
        }
        changes << change;
    }
    const QString image = QFileInfo(words.rest.at(0)).absoluteFilePath();
    const QString output = QFileInfo(words.rest.at(1)).absoluteFilePath();
    if (QFileInfo::exists(output) && !Has(words, QStringLiteral("--overwrite"))) {
        Say(QStringLiteral("%1 exists; nothing was saved. Give --overwrite to replace it.")
                .arg(output));
        return CliJobRunner::kFailed;
    }

    // The session holds the loaded image, and every change below is made to it before anything is
    // written.
    EditSession session;
    EditLoadJob load(session, image);
    CliJobRunner runner;
    // Loading runs quietly, and a failed load's status is returned as it is.
    int status = runner.Run(load, true);
    if (status != CliJobRunner::kDone)
        return status;
    // Changes apply in the order given. The first refusal stops before the save job exists, so OUT
    // is never written.
    for (const Change& change : changes) {
        QString refusal;
        if (change.kind == QLatin1String("--add"))
            refusal = session.AddAt(QFileInfo(change.first).absoluteFilePath(), change.second);
        else if (change.kind == QLatin1String("--delete"))
            refusal = session.DeleteAt(change.first);
        else if (change.kind == QLatin1String("--rename"))
            refusal = session.RenameAt(change.first, change.second);
        else
            refusal = session.MakeFolderAt(change.first);
        if (!refusal.isEmpty()) {
            Say(refusal);
            Say(QStringLiteral("Nothing was saved."));
            return CliJobRunner::kFailed;
        }
    }
    CliQuestions questions({}, false);
    // The same runner is reused, this time drawing progress for the save.
    EditSaveJob save(session, output);
    save.SetQuestions(&questions);
    status = runner.Run(save);
    if (status == CliJobRunner::kStopped && !questions.Refused().isEmpty()) {
        for (const QString& question : questions.Refused())
            Say(question);
        Say(QStringLiteral("Nothing was saved: the image would lose what is said above."));
        return CliJobRunner::kFailed;
    }
    return status;
}

int Checksum(const QStringList& args)
{
    const QString verb = QStringLiteral("checksum");
    const Words words = Split(args, {}, {QStringLiteral("--algorithm"), QStringLiteral("--check")});
    if (words.help) {
        std::printf("%s\n", qPrintable(Usage(verb)));
        return CliJobRunner::kDone;
    }
    if (!words.error.isEmpty())
        return UsageError(verb, words.error);
    if (words.rest.size() != 1)
        return UsageError(verb, QStringLiteral("one image is needed"));
    const QString image = QFileInfo(words.rest.first()).absoluteFilePath();
    // SHA-256 unless --algorithm names another. The name is checked before the image itself is
    // looked at.
    Hasher::Algorithm algorithm = Hasher::Sha256;
    if (Has(words, QStringLiteral("--algorithm"))) {
        const std::optional<Hasher::Algorithm> named =
            Hasher::FromName(Value(words, QStringLiteral("--algorithm")));
        if (!named)
            return UsageError(verb, QStringLiteral("unknown algorithm %1")
                                        .arg(Value(words, QStringLiteral("--algorithm"))));
        algorithm = *named;
    }
    if (!QFileInfo(image).isFile()) {
        Say(QStringLiteral("%1 is not a file.").arg(image));
        return CliJobRunner::kFailed;
    }
    std::optional<ChecksumFile::Expected> expected;
    if (Has(words, QStringLiteral("--check"))) {
        const QString check = Value(words, QStringLiteral("--check"));
        // An existing file is read as a checksum file for this image; any other value is taken as
        // the checksum text itself.
        if (QFileInfo(check).isFile()) {
            QString problem;
            expected = ChecksumFile::Read(check, image, &problem);
            if (!expected) {
                Say(problem);
                return CliJobRunner::kFailed;
            }
        } else {
            expected = ChecksumFile::FromText(check);
            if (!expected)
                return UsageError(verb, QStringLiteral("%1 is neither a checksum file nor a "
                                                       "checksum")
                                            .arg(check));
        }
    } else {
        // Without --check, a checksum file beside the image is looked for. Its problems are
        // printed but do not stop the run, and expected may stay empty.
        const ChecksumFile::Found found = ChecksumFile::FindBeside(image);
        for (const QString& problem : found.problems)
            Say(problem);
        expected = found.expected;
    }
    ChecksumJob job(image, algorithm, expected);
    CliJobRunner runner;
    const int status = runner.Run(job);
    // The checksum is printed whenever one was computed, even when it did not match. The line is
    // the hash, two spaces, and the image path as it was given on the command line.
    if (!job.Checksum().isEmpty())
        std::printf("%s  %s\n", qPrintable(job.Checksum()),
                    qPrintable(QFileInfo(words.rest.first()).filePath()));
    return status;
}

} // namespace CliVerbs

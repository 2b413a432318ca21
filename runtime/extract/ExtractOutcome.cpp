/*
 * Turns one 7-Zip run's output lines and end state into a single failure cause and a message for
 * the user. AddLine keeps only the lines it takes as error texts and collects the entries those
 * lines name, shortened against the "-o" folder. SetEnd records how the process ended, and
 * SetMissing records which chosen entries are absent. Reason() weighs these in a fixed order:
 * start failure, crash, bound, exit code, then the words of the error lines. FailureMessage()
 * builds its text from that cause and the named entries.
 */
#include "runtime/extract/ExtractOutcome.h"

#include "runtime/files/TextFormat.h"

namespace {

// True as soon as the line holds one of the words, case ignored; an empty word list gives false.
bool HasAny(const QString& line, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (line.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

ExtractOutcome::ExtractOutcome(const QString& dest) : m_dest(dest) {}

void ExtractOutcome::AddLine(const QString& raw)
{
    // Only 7-Zip's error texts count: lines naming processed files ("- name"),
    // progress lines and the archive's properties may hold any words at all.
    const QString trimmed = raw.trimmed();
    // The flag lasts for exactly one line: the line after "ERRORS:" counts as an error unless it
    // is blank or a "key = value" property line. That line is then still checked below like any
    // other.
    if (m_afterErrorsHeader) {
        m_afterErrorsHeader = false;
        if (!trimmed.isEmpty() && !trimmed.contains(QLatin1String(" = ")))
            m_errorLines << trimmed;
    }
    if (trimmed == QLatin1String("ERRORS:")) {
        m_afterErrorsHeader = true;
        return;
    }
    // Kept whole, because CauseOfLines looks for the errno number inside it.
    if (trimmed.startsWith(QLatin1String("errno="))) {
        m_errorLines << trimmed;
        return;
    }
    // An image 7-Zip cannot open: "ERROR: <path>" comes first, the reason on
    // the line after it.
    if (trimmed.startsWith(QLatin1String("Cannot open the file as archive"))) {
        m_errorLines << QStringLiteral("as archive");
        return;
    }
    // A line naming a processed entry ("- name", or a progress text ending in
    // " - name") may hold any words: an entry called "ERROR: x" is no error.
    if (trimmed.startsWith(QLatin1String("- ")))
        return;
    // The search runs on the raw line, so the position can be compared with the " - " of a
    // progress text found below.
    const qsizetype at = raw.indexOf(QLatin1String("ERROR: "));
    if (at < 0)
        return;
    const qsizetype named = raw.indexOf(QLatin1String(" - "));
    // In a progress line such as "35% 12 - boot/ERROR: x", the " - " comes before "ERROR: " and
    // the text before it holds '%'. The match is then part of an entry name, not an error.
    if (named >= 0 && named < at && raw.left(named).contains(QLatin1Char('%')))
        return;
    const QString line = raw.mid(at).trimmed();
    // Both "as archive" cases store the same fixed marker, which is the only thing CauseOfLines
    // checks to pick NotAnImage.
    if (line.contains(QLatin1String("as archive"))) {
        m_errorLines << QStringLiteral("as archive");
        return;
    }
    // "ERROR: <what went wrong> : <entry>", the entry last.
    const qsizetype last = line.lastIndexOf(QLatin1String(" : "));
    if (last < 0) {
        m_errorLines << line;
        return;
    }
    m_errorLines << line.left(last);
    QString entry = line.mid(last + 3).trimmed();
    const QString destPrefix =
        m_dest.endsWith(QLatin1Char('/')) ? m_dest : m_dest + QLatin1Char('/');
    if (!m_dest.isEmpty() && entry.startsWith(destPrefix))
        entry = entry.mid(destPrefix.size());
    // Each entry is listed once, in the order it was first named.
    if (!entry.isEmpty() && !m_failedEntries.contains(entry))
        m_failedEntries << entry;
}

void ExtractOutcome::SetEnd(bool started, bool crashed, int exitCode)
{
    m_ended = true;
    m_started = started;
    m_crashed = crashed;
    m_exitCode = exitCode;
}

void ExtractOutcome::SetEnd(const RunOutcome& end)
{
    // A run that failed to start counts as not started. m_end is kept for the Bounded check and
    // for its text.
    SetEnd(end.kind != RunOutcome::FailedToStart, end.kind == RunOutcome::Crashed, end.exitCode);
    m_end = end;
}

// The checks run in order and the first match wins, so lines holding both "errno=28" and "Data
// Error" give DiskFull. "errno=1 " carries its space so that "errno=13" or "errno=17" do not match
// it.
ExtractOutcome::Cause ExtractOutcome::CauseOfLines(const QStringList& lines)
{
    const QString all = lines.join(QLatin1Char('\n'));
    if (HasAny(all, {"errno=28", "No space left", "not enough space"}))
        return DiskFull;
    if (HasAny(all, {"errno=13", "errno=30", "errno=1 ", "Permission denied",
                     "Read-only file system", "Operation not permitted", "Access is denied"}))
        return NotWritable;
    if (HasAny(all, {"as archive"}))
        return NotAnImage;
    if (HasAny(all, {"Data Error", "CRC Failed", "Unexpected end", "Headers Error",
                     "Unavailable data", "Is not archive"}))
        return Damaged;
    return NoCause;
}

// Before SetEnd only the error lines and the missing names decide, because every m_ended test is
// false then.
ExtractOutcome::Cause ExtractOutcome::Reason() const
{
    if (m_ended && !m_started)
        return NotStarted;
    if (m_ended && m_crashed)
        return Crashed;
    if (m_ended && m_end.kind == RunOutcome::Bounded)
        return Bounded;
    // 7-Zip's exit code decides whether it failed (0: every entry was
    // written); its error lines only tell why.
    if (m_ended && m_exitCode == 0)
        return m_missing.isEmpty() ? NoCause : Missing;
    const Cause fromLines = CauseOfLines(m_errorLines);
    if (fromLines != NoCause)
        return fromLines;
    // Error lines with no known words, or a non-zero exit, give ToolError. Example: exit code 2
    // with only "ERROR: something odd" gives ToolError, while adding "CRC Failed" would give
    // Damaged.
    if ((m_ended && m_exitCode != 0) || !m_errorLines.isEmpty())
        return ToolError;
    if (!m_missing.isEmpty())
        return Missing;
    return NoCause;
}

// NoCause gives an empty string. NotStarted, NotAnImage and Missing return a single sentence. The
// other causes break out of the switch so the entries can be appended.
QString ExtractOutcome::FailureMessage() const
{
    QString text;
    switch (Reason()) {
    case NoCause:
        return {};
    case NotStarted:
        return QStringLiteral("Extracting files failed: 7-Zip could not be started, "
                              "so nothing was extracted.");
    case Crashed:
        text = QStringLiteral("Extracting files failed: 7-Zip stopped unexpectedly.");
        break;
    case NotAnImage:
        return QStringLiteral("Extracting files failed: the file could not be opened as an "
                              "ISO image.");
    case DiskFull:
        text = QStringLiteral("Extracting files failed: the destination folder is full.");
        break;
    case NotWritable:
        text = QStringLiteral("Extracting files failed: the destination folder cannot be "
                              "written to.");
        break;
    case Damaged:
        text = QStringLiteral("Extracting files failed: the image is damaged or incomplete, "
                              "some files could not be read.");
        break;
    case Missing:
        return QStringLiteral("Extracting files failed: these entries were not extracted: %1.")
            .arg(Util::NameList(m_missing));
    case ToolError:
        text = QStringLiteral("Extracting files failed: 7-Zip reported an error (code %1).")
                   .arg(m_exitCode);
        break;
    case Bounded:
        text =
            QStringLiteral("Extracting files failed: ") + m_end.BoundText(QStringLiteral("7-Zip"));
        break;
    }
    // Entries that 7-Zip named take precedence over the missing ones; only one of the two lists is
    // shown.
    if (!m_failedEntries.isEmpty())
        text +=
            QStringLiteral("\nNot extracted completely: %1.").arg(Util::NameList(m_failedEntries));
    else if (!m_missing.isEmpty())
        text += QStringLiteral("\nNot extracted: %1.").arg(Util::NameList(m_missing));
    return text;
}

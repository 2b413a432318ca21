/*
 * Stands in for the dialog prompter in tests: constructing one installs it and keeps the prompter
 * it replaced, and destroying it puts that one back. Tests queue answers per kind of question with
 * chained calls. Every prompt first records a Question and tells the observer, then takes the
 * oldest queued answer of its kind. A question with nothing queued is logged as an error, fails
 * the test in strict mode, and is answered as if cancelled.
 */
#include "tests/support/ScriptedPrompter.h"

#include "widgets/Prompter.h"

#include <QTest>

ScriptedPrompter::ScriptedPrompter() : m_previous(Prompter::Install(this)) {}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::Install(m_previous);
}

// "?" covers a value outside the enum.
QString ScriptedPrompter::KindName(Kind kind)
{
    switch (kind) {
    case Kind::Message:
        return QStringLiteral("Message");
    case Kind::FolderMessage:
        return QStringLiteral("FolderMessage");
    case Kind::AskWithImage:
        return QStringLiteral("AskWithImage");
    case Kind::Ask:
        return QStringLiteral("Ask");
    case Kind::Choose:
        return QStringLiteral("Choose");
    case Kind::PictureNotice:
        return QStringLiteral("PictureNotice");
    case Kind::AskName:
        return QStringLiteral("AskName");
    case Kind::OpenFile:
        return QStringLiteral("OpenFile");
    case Kind::OpenFiles:
        return QStringLiteral("OpenFiles");
    case Kind::OpenDirectory:
        return QStringLiteral("OpenDirectory");
    case Kind::SaveFile:
        return QStringLiteral("SaveFile");
    case Kind::PickFolders:
        return QStringLiteral("PickFolders");
    case Kind::PickFilesAndFolders:
        return QStringLiteral("PickFilesAndFolders");
    }
    return QStringLiteral("?");
}

// One line per question for the log and error texts. Example: Choose with text "Pick" and choices
// a, b gives "Choose: Pick | a,b"; pickers without a filter give only the kind name.
QString ScriptedPrompter::Question::Describe() const
{
    QStringList details;
    switch (kind) {
    case Kind::Message:
    case Kind::Ask:
    case Kind::AskName:
        details << text;
        break;
    case Kind::Choose:
        details << text << choices.join(QLatin1Char(','));
        break;
    case Kind::FolderMessage:
        details << text << folder;
        break;
    case Kind::AskWithImage:
        details << picture;
        break;
    case Kind::PictureNotice:
        details << picture << QString::number(okY);
        break;
    case Kind::OpenFile:
    case Kind::SaveFile:
        details << filter;
        break;
    case Kind::OpenFiles:
    case Kind::OpenDirectory:
    case Kind::PickFolders:
    case Kind::PickFilesAndFolders:
        return KindName(kind);
    }
    return KindName(kind) + QStringLiteral(": ") + details.join(QStringLiteral(" | "));
}

// A cancelled answer prints "cancel", one without paths its number, e.g. "2" for AnswerChoose(2),
// and otherwise the bracketed path list.
QString ScriptedPrompter::Answer::Describe() const
{
    if (!accepted)
        return QStringLiteral("cancel");
    if (paths.isEmpty())
        return QString::number(number);
    return QLatin1Char('[') + paths.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Each kind has its own first-in first-out queue, so answers for different kinds never reorder
// each other. Returning *this lets answers be chained.
ScriptedPrompter& ScriptedPrompter::Plan(Kind kind, const Answer& answer)
{
    m_answers[kind].append(answer);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::AnswerAskWithImage(int result)
{
    return Plan(Kind::AskWithImage, Answer{true, result, {}});
}

ScriptedPrompter& ScriptedPrompter::AnswerAsk(bool yes)
{
    // Ask reads only accepted; the number 1 or 0 just makes the answer readable in UnusedAnswers.
    return Plan(Kind::Ask, Answer{yes, yes ? 1 : 0, {}});
}

ScriptedPrompter& ScriptedPrompter::AnswerChoose(int index)
{
    return Plan(Kind::Choose, Answer{true, index, {}});
}

ScriptedPrompter& ScriptedPrompter::AnswerName(const QString& typed)
{
    // The typed name is kept as the first path; AskName trims it on the way out.
    return Plan(Kind::AskName, Answer{true, 0, {typed}});
}

ScriptedPrompter& ScriptedPrompter::CancelName()
{
    return Plan(Kind::AskName, Answer{false, 0, {}});
}

ScriptedPrompter& ScriptedPrompter::AnswerOpenFile(const QString& path)
{
    return Plan(Kind::OpenFile, Answer{true, 0, {path}});
}

ScriptedPrompter& ScriptedPrompter::AnswerOpenFiles(const QStringList& paths)
{
    return Plan(Kind::OpenFiles, Answer{true, 0, paths});
}

ScriptedPrompter& ScriptedPrompter::AnswerOpenDirectory(const QString& path)
{
    return Plan(Kind::OpenDirectory, Answer{true, 0, {path}});
}

ScriptedPrompter& ScriptedPrompter::AnswerSaveFile(const QString& path)
{
    return Plan(Kind::SaveFile, Answer{true, 0, {path}});
}

ScriptedPrompter& ScriptedPrompter::AnswerPickFolders(const QStringList& paths)
{
    return Plan(Kind::PickFolders, Answer{true, 0, paths});
}

ScriptedPrompter& ScriptedPrompter::AnswerPickFilesAndFolders(const QStringList& paths)
{
    return Plan(Kind::PickFilesAndFolders, Answer{true, 0, paths});
}

void ScriptedPrompter::OnQuestion(std::function<void(const Question&)> observer)
{
    m_observer = std::move(observer);
}

QList<ScriptedPrompter::Question> ScriptedPrompter::Asked(Kind kind) const
{
    QList<Question> result;
    for (const Question& question : m_questions) {
        if (question.kind == kind)
            result.append(question);
    }
    return result;
}

QStringList ScriptedPrompter::Log() const
{
    QStringList lines;
    for (const Question& question : m_questions)
        lines.append(question.Describe());
    return lines;
}

QStringList ScriptedPrompter::Texts() const
{
    QStringList texts;
    for (const Question& question : m_questions) {
        if (question.kind == Kind::Message || question.kind == Kind::FolderMessage)
            texts.append(question.text);
    }
    return texts;
}

// Whatever is still queued after the test, one "Kind -> answer" line each.
QStringList ScriptedPrompter::UnusedAnswers() const
{
    QStringList unused;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        for (const Answer& answer : it.value())
            unused.append(KindName(it.key()) + QStringLiteral(" -> ") + answer.Describe());
    }
    return unused;
}

// Queued answers survive, so only the record of what was asked starts over.
void ScriptedPrompter::ClearLog()
{
    m_questions.clear();
    m_errors.clear();
}

void ScriptedPrompter::Record(const Question& question)
{
    m_questions.append(question);
    if (m_observer)
        m_observer(question);
}

// operator[] creates an empty queue for a kind never planned. In strict mode qFail marks the test
// failed, but the prompt still returns its cancel value and the caller keeps running.
bool ScriptedPrompter::Take(const Question& question, Answer* answer)
{
    QList<Answer>& queue = m_answers[question.kind];
    if (!queue.isEmpty()) {
        *answer = queue.takeFirst();
        return true;
    }
    const QString error = QStringLiteral("unplanned question \"%1\": no answer was queued, "
                                         "answered as cancelled")
                              .arg(question.Describe());
    m_errors.append(error);
    if (m_strict)
        QTest::qFail(qPrintable(QStringLiteral("ScriptedPrompter: ") + error), __FILE__, __LINE__);
    return false;
}

void ScriptedPrompter::Message(const QString& text)
{
    Question question;
    question.kind = Kind::Message;
    question.text = text;
    Record(question);
}

void ScriptedPrompter::FolderMessage(const QString& text, const QString& folder)
{
    Question question;
    question.kind = Kind::FolderMessage;
    question.text = text;
    question.folder = folder;
    Record(question);
}

int ScriptedPrompter::AskWithImage(const QString& picture)
{
    Question question;
    question.kind = Kind::AskWithImage;
    question.picture = picture;
    Record(question);
    Answer answer;
    // 0 when nothing was queued.
    return Take(question, &answer) ? answer.number : 0;
}

bool ScriptedPrompter::Ask(const QString& text)
{
    Question question;
    question.kind = Kind::Ask;
    question.text = text;
    Record(question);
    Answer answer;
    return Take(question, &answer) && answer.accepted;
}

int ScriptedPrompter::Choose(const QString& text, const QStringList& choices)
{
    Question question;
    question.kind = Kind::Choose;
    question.text = text;
    question.choices = choices;
    Record(question);
    Answer answer;
    // -1 when nothing was queued, so no choice is taken.
    return Take(question, &answer) ? answer.number : -1;
}

void ScriptedPrompter::PictureNotice(const QString& picture, int okY)
{
    Question question;
    question.kind = Kind::PictureNotice;
    question.picture = picture;
    question.okY = okY;
    Record(question);
}

bool ScriptedPrompter::AskName(const QString& currentName, QString* newName)
{
    Question question;
    question.kind = Kind::AskName;
    question.text = currentName;
    Record(question);
    Answer answer;
    // Both an unplanned question and a cancel return false and leave newName unchanged.
    if (!Take(question, &answer) || !answer.accepted)
        return false;
    // newName may be null; the answer still counts as given.
    if (newName)
        *newName = answer.paths.value(0).trimmed();
    return true;
}

namespace {

// Keeps parent so a test can check which widget opened the file dialog.
ScriptedPrompter::Question FileQuestion(ScriptedPrompter::Kind kind, QWidget* parent,
                                        const QString& filter = QString())
{
    ScriptedPrompter::Question question;
    question.kind = kind;
    question.parent = parent;
    question.filter = filter;
    return question;
}

} // namespace

QString ScriptedPrompter::OpenFile(QWidget* parent, const QString& filter)
{
    const Question question = FileQuestion(Kind::OpenFile, parent, filter);
    Record(question);
    Answer answer;
    // Only the first queued path is used; an empty answer gives an empty string.
    return Take(question, &answer) ? answer.paths.value(0) : QString();
}

QStringList ScriptedPrompter::OpenFiles(QWidget* parent)
{
    const Question question = FileQuestion(Kind::OpenFiles, parent);
    Record(question);
    Answer answer;
    // The whole queued list comes back, so it may be empty even when the answer was accepted.
    return Take(question, &answer) ? answer.paths : QStringList();
}

QString ScriptedPrompter::OpenDirectory(QWidget* parent)
{
    const Question question = FileQuestion(Kind::OpenDirectory, parent);
    Record(question);
    Answer answer;
    return Take(question, &answer) ? answer.paths.value(0) : QString();
}

QString ScriptedPrompter::SaveFile(QWidget* parent, const QString& filter)
{
    const Question question = FileQuestion(Kind::SaveFile, parent, filter);
    Record(question);
    Answer answer;
    return Take(question, &answer) ? answer.paths.value(0) : QString();
}

QStringList ScriptedPrompter::PickFolders(QWidget* parent)
{
    const Question question = FileQuestion(Kind::PickFolders, parent);
    Record(question);
    Answer answer;
    return Take(question, &answer) ? answer.paths : QStringList();
}

QStringList ScriptedPrompter::PickFilesAndFolders(QWidget* parent)
{
    const Question question = FileQuestion(Kind::PickFilesAndFolders, parent);
    Record(question);
    Answer answer;
    return Take(question, &answer) ? answer.paths : QStringList();
}

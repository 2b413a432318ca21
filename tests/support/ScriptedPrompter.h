#pragma once

#include "widgets/IPrompter.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Stands in for the user in tests: installs itself as the prompter for its
// lifetime, records every question in order and answers from queues the test
// fills beforehand. Questions without a return value (messages, picture
// notices) need no answer. A question that needs one but finds its queue empty
// is answered with "cancel", recorded in Errors() and, unless SetStrict(false),
// fails the running test with a message naming the question.
//
//   ScriptedPrompter user;
//   user.AnswerOpenFile(isoPath).AnswerAskWithImage(1);
//   page.OnLoadISO();
//   QCOMPARE(user.Log(), QStringList{"OpenFile: ISO Files(*.ISO)", "Message: done"});
class ScriptedPrompter final : public IPrompter
{
public:
    enum class Kind
    {
        Message,
        FolderMessage,
        AskWithImage,
        Ask,
        Choose,
        PictureNotice,
        AskName,
        OpenFile,
        OpenFiles,
        OpenDirectory,
        SaveFile,
        PickFolders,
        PickFilesAndFolders,
    };

    struct Question
    {
        Kind kind = Kind::Message;
        QString text;        // Message, FolderMessage, Ask and Choose; AskName: the name offered
        QStringList choices; // Choose
        QString picture;     // AskWithImage, PictureNotice
        QString folder;      // FolderMessage
        QString filter;      // OpenFile, SaveFile
        int okY = 0;         // PictureNotice
        QPointer<QWidget> parent; // the file and folder dialogs
        // One line, e.g. "FolderMessage: Extract files successfully. | /tmp/out".
        QString Describe() const;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    // Planned answers, used first in, first out per kind. An empty path or list
    // is the user cancelling that dialog.
    ScriptedPrompter& AnswerAskWithImage(int result);
    ScriptedPrompter& AnswerAsk(bool yes);
    // The index of the choice pressed; -1 closes the dialog.
    ScriptedPrompter& AnswerChoose(int index);
    ScriptedPrompter& AnswerName(const QString& typed); // confirmed; trimmed like the real prompt
    ScriptedPrompter& CancelName();
    ScriptedPrompter& AnswerOpenFile(const QString& path);
    ScriptedPrompter& AnswerOpenFiles(const QStringList& paths);
    ScriptedPrompter& AnswerOpenDirectory(const QString& path);
    ScriptedPrompter& AnswerSaveFile(const QString& path);
    ScriptedPrompter& AnswerPickFolders(const QStringList& paths);
    ScriptedPrompter& AnswerPickFilesAndFolders(const QStringList& paths);

    // Called at every question before it is answered, e.g. to look at the
    // page's state at that moment.
    void OnQuestion(std::function<void(const Question&)> observer);
    // Off: unplanned questions are only recorded, for tests that expect them.
    void SetStrict(bool strict) { m_strict = strict; }

    const QList<Question>& Questions() const { return m_questions; }
    QList<Question> Asked(Kind kind) const;
    // Describe() of every question, in order.
    QStringList Log() const;
    // The texts of the messages and folder messages, in order.
    QStringList Texts() const;
    const QStringList& Errors() const { return m_errors; }
    // Planned answers no question has used, described like "AskWithImage -> 1".
    QStringList UnusedAnswers() const;
    bool AllAnswered() const { return UnusedAnswers().isEmpty(); }
    // Forgets questions and errors; planned answers stay.
    void ClearLog();

    void Message(const QString& text) override;
    void FolderMessage(const QString& text, const QString& folder) override;
    int AskWithImage(const QString& picture) override;
    bool Ask(const QString& text) override;
    int Choose(const QString& text, const QStringList& choices) override;
    void PictureNotice(const QString& picture, int okY) override;
    bool AskName(const QString& currentName, QString* newName) override;
    QString OpenFile(QWidget* parent, const QString& filter) override;
    QStringList OpenFiles(QWidget* parent) override;
    QString OpenDirectory(QWidget* parent) override;
    QString SaveFile(QWidget* parent, const QString& filter) override;
    QStringList PickFolders(QWidget* parent) override;
    QStringList PickFilesAndFolders(QWidget* parent) override;

    static QString KindName(Kind kind);

private:
    struct Answer
    {
        bool accepted = true;
        int number = 0;
        QStringList paths; // a single path or name is the first entry
        QString Describe() const;
    };

    ScriptedPrompter& Plan(Kind kind, const Answer& answer);
    void Record(const Question& question);
    // Takes the next planned answer; false after reporting an unplanned question.
    bool Take(const Question& question, Answer* answer);

    IPrompter* m_previous = nullptr;
    bool m_strict = true;
    QList<Question> m_questions;
    QStringList m_errors;
    QMap<Kind, QList<Answer>> m_answers;
    std::function<void(const Question&)> m_observer;
};

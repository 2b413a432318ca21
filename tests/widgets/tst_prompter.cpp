/*
 * Checks that the file dialog helpers in Util and the free message and question functions send
 * every question through Prompter::Current(), which is a DialogPrompter unless a ScriptedPrompter
 * is alive. Each test puts a ScriptedPrompter on the stack, queues answers with the chained Answer
 * calls, calls the helpers, and then checks both the returned values and what the prompter
 * recorded. Two answers of the same kind are used in the order they were queued, as the
 * AskWithImage answers 1 then 0 show. Without SetStrict(false) an unplanned question fails the
 * test; with it, the question is recorded in Errors() and answered as cancelled.
 */
#include "tests/support/ScriptedPrompter.h"
#include "widgets/DialogPrompter.h"
#include "widgets/FileDialogs.h"
#include "widgets/Messages.h"
#include "widgets/Prompter.h"

#include <QTest>
#include <QWidget>

using Kind = ScriptedPrompter::Kind;

class TestPrompter : public QObject
{
    Q_OBJECT

private slots:
    // Checks that installing nests: a ScriptedPrompter becomes current when constructed and gives
    // back the previous prompter when destroyed, so the scopes unwind from inner to outer to the
    // dialog prompter.
    void realDialogsUnlessReplaced()
    {
        QVERIFY(dynamic_cast<DialogPrompter*>(&Prompter::Current()));
        {
            ScriptedPrompter outer;
            QCOMPARE(&Prompter::Current(), static_cast<IPrompter*>(&outer));
            {
                ScriptedPrompter inner;
                QCOMPARE(&Prompter::Current(), static_cast<IPrompter*>(&inner));
            }
            QCOMPARE(&Prompter::Current(), static_cast<IPrompter*>(&outer));
            // Install(nullptr) brings back the dialog prompter. Reinstalling outer before its
            // scope ends means its destructor still leaves the dialog prompter current at the end.
            Prompter::Install(nullptr);
            QVERIFY(dynamic_cast<DialogPrompter*>(&Prompter::Current()));
            Prompter::Install(&outer);
        }
        QVERIFY(dynamic_cast<DialogPrompter*>(&Prompter::Current()));
    }

    void everyQuestionIsRoutedRecordedAndAnswered()
    {
        ScriptedPrompter user;
        QWidget page;
        // One answer is queued for each question kind, and two for AskWithImage. The message-only
        // calls need no answer.
        user.AnswerOpenFile(QStringLiteral("/isos/a.iso"))
            .AnswerOpenFiles({QStringLiteral("/in/1"), QStringLiteral("/in/2")})
            .AnswerOpenDirectory(QStringLiteral("/out"))
            .AnswerSaveFile(QStringLiteral("/out/new.iso"))
            .AnswerPickFolders({QStringLiteral("/in/dir")})
            .AnswerPickFilesAndFolders({QStringLiteral("/in/dir"), QStringLiteral("/in/f")})
            .AnswerAskWithImage(1)
            .AnswerAskWithImage(0)
            .AnswerName(QStringLiteral("  new name  "));

        const QString iso = QStringLiteral("ISO Files(*.ISO)");
        QCOMPARE(Util::OpenFileDialog(&page, iso), QStringLiteral("/isos/a.iso"));
        QCOMPARE(Util::OpenFilesDialog(&page), QStringList({"/in/1", "/in/2"}));
        QCOMPARE(Util::OpenDirectoryDialog(&page), QStringLiteral("/out"));
        QCOMPARE(Util::SaveFileDialog(&page, iso), QStringLiteral("/out/new.iso"));
        QCOMPARE(Util::PickFolders(&page), QStringList{"/in/dir"});
        QCOMPARE(Util::PickFilesAndFolders(&page), QStringList({"/in/dir", "/in/f"}));
        ShowMessage(QStringLiteral("Please select one row in the table list first"));
        ShowFolderMessage(QStringLiteral("Extract files successfully."), QStringLiteral("/out"));
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/format_usb")), 1);
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/format_usb")), 0);
        ShowPictureNotice(QStringLiteral(":/nwu/insert_usb"), 123);
        // The queued name has spaces around it, but the name that comes back is trimmed.
        QString name;
        QVERIFY(AskForName(QStringLiteral("old"), &name));
        QCOMPARE(name, QStringLiteral("new name"));

        // The log has one entry per call, in call order, with the filter, text, folder, image path
        // or y value each call was given. AskName logs the old name, not the answer.
        QCOMPARE(user.Log(),
                 QStringList({"OpenFile: ISO Files(*.ISO)", "OpenFiles", "OpenDirectory",
                              "SaveFile: ISO Files(*.ISO)", "PickFolders", "PickFilesAndFolders",
                              "Message: Please select one row in the table list first",
                              "FolderMessage: Extract files successfully. | /out",
                              "AskWithImage: :/nwu/format_usb", "AskWithImage: :/nwu/format_usb",
                              "PictureNotice: :/nwu/insert_usb | 123", "AskName: old"}));
        // Texts() holds the strings of the two messages and none of the filters or image paths.
        QCOMPARE(user.Texts(), QStringList({"Please select one row in the table list first",
                                            "Extract files successfully."}));
        const QList<ScriptedPrompter::Question> folders = user.Asked(Kind::FolderMessage);
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.first().folder, QStringLiteral("/out"));
        // The parent recorded for SaveFile is the page that was passed to the helper.
        QCOMPARE(user.Asked(Kind::SaveFile).first().parent.data(), &page);
        QCOMPARE(user.Asked(Kind::PictureNotice).first().okY, 123);
        QVERIFY(user.Errors().isEmpty());
        QVERIFY(user.AllAnswered());
    }

    // An empty string, an empty list and CancelName are all planned answers, so the helpers return
    // empty and Errors() stays empty. AskForName returns false and leaves the output string as it
    // was.
    void cancelledAnswers()
    {
        ScriptedPrompter user;
        user.AnswerOpenFile(QString()).AnswerPickFolders({}).CancelName();
        QVERIFY(Util::OpenFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)")).isEmpty());
        QVERIFY(Util::PickFolders(nullptr).isEmpty());
        QString name = QStringLiteral("untouched");
        QVERIFY(!AskForName(QStringLiteral("old"), &name));
        QCOMPARE(name, QStringLiteral("untouched"));
        QVERIFY(user.Errors().isEmpty());
    }

    // With strict mode off, a question with no queued answer gets a cancel result (0, false or
    // empty) and adds one entry to Errors(). Here those are the second AskWithImage, AskForName,
    // OpenDirectory and PickFilesAndFolders, which makes four.
    void unplannedQuestionsAreAnsweredAsCancelled()
    {
        ScriptedPrompter user;
        user.SetStrict(false);
        user.AnswerAskWithImage(1);
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/format_usb")), 1);
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/format_usb")), 0);
        QString name = QStringLiteral("untouched");
        QVERIFY(!AskForName(QStringLiteral("old"), &name));
        QVERIFY(Util::OpenDirectoryDialog(nullptr).isEmpty());
        QVERIFY(Util::PickFilesAndFolders(nullptr).isEmpty());
        QCOMPARE(user.Errors().size(), 4);
        QVERIFY(user.Errors().first().contains(QStringLiteral("AskWithImage: :/nwu/format_usb")));
        QVERIFY(user.Errors().last().contains(QStringLiteral("PickFilesAndFolders")));
        // Questions that need no answer are never errors.
        ShowMessage(QStringLiteral("done"));
        QCOMPARE(user.Errors().size(), 4);
    }

    // In strict mode the unplanned question fails the test. QEXPECT_FAIL with Continue marks the
    // failure from the next check as expected, so the error count can still be checked.
    void unplannedQuestionFailsAStrictTest()
    {
        ScriptedPrompter user;
        QEXPECT_FAIL("", "an unplanned question must fail the test", Continue);
        QVERIFY(Util::OpenFileDialog(nullptr, QStringLiteral("ISO Files(*.ISO)")).isEmpty());
        QCOMPARE(user.Errors().size(), 1);
    }

    // A queued answer that no question used keeps AllAnswered() false. UnusedAnswers() lists it as
    // its kind and value.
    void unusedAnswersAreReported()
    {
        ScriptedPrompter user;
        user.AnswerAskWithImage(1).AnswerSaveFile(QStringLiteral("/out/x.iso"));
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/format_usb")), 1);
        QVERIFY(!user.AllAnswered());
        QCOMPARE(user.UnusedAnswers(), QStringList{"SaveFile -> [/out/x.iso]"});
    }

    // The observer is called for every question, messages included, before any queued answer is
    // taken. ClearLog also empties Questions().
    void observerSeesEachQuestionBeforeItIsAnswered()
    {
        ScriptedPrompter user;
        user.AnswerAskWithImage(1);
        QStringList seen;
        user.OnQuestion([&](const ScriptedPrompter::Question& question) {
            seen.append(question.Describe());
            // The planned answer is still unused while its question is being asked.
            QCOMPARE(user.UnusedAnswers().size(), 1);
        });
        ShowMessage(QStringLiteral("a"));
        AskWithImage(QStringLiteral(":/nwu/format_usb"));
        QCOMPARE(seen, QStringList({"Message: a", "AskWithImage: :/nwu/format_usb"}));
        user.ClearLog();
        QVERIFY(user.Questions().isEmpty());
    }
};

QTEST_MAIN(TestPrompter)
#include "tst_prompter.moc"

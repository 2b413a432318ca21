#pragma once

#include "runtime/edit/EditBootSetup.h"
#include "runtime/edit/NodeBound.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <memory>

// Asks xorriso, off the window's thread, how the loaded image boots
// ("-report_el_torito as_mkisofs") and keeps the answer for the save. The run
// has bounds (silence, output, the nodes xorriso reads) and ends when the
// page goes or a later load starts.
class EditBootReport final : public QObject
{
    Q_OBJECT
public:
    explicit EditBootReport(QObject* parent = nullptr);
    // A report still being made is ended; its answer is dropped.
    ~EditBootReport() override;

    // The arguments of the report run for an image.
    static QStringList Arguments(const QString& imagePath);

    // Starts the report of imagePath (an absolute path); a former answer is
    // void and its run ended. nodes bounds what xorriso may read.
    void Start(const QString& imagePath, const NodeBound& nodes);
    // Ends a running report; no answer comes.
    void Stop();
    bool IsRunning() const { return m_running; }
    // After sigfinished(): the setup, or an error text when xorriso failed.
    const EditBootSetup& Setup() const { return m_setup; }
    QString ErrorText() const { return m_error; }

signals:
    void sigfinished();

private:
    struct Answer;
    std::shared_ptr<Answer> m_answer;
    QList<QPointer<QThread>> m_threads;
    EditBootSetup m_setup;
    QString m_error;
    bool m_running = false;
};

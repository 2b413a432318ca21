#pragma once

#include "pages/edit/EditBootSetup.h"

#include <QObject>
#include <QString>

#include <memory>

// Asks xorriso, off the window's thread, how the loaded image boots
// ("-report_el_torito as_mkisofs") and keeps the answer for the save.
class EditBootReport final : public QObject
{
    Q_OBJECT
public:
    explicit EditBootReport(QObject* parent = nullptr);
    // A report still being made is left to end on its own; its answer is dropped.
    ~EditBootReport() override;

    // The arguments of the report run for an image.
    static QStringList Arguments(const QString& imagePath);

    // Starts the report of imagePath (an absolute path); a former answer is void.
    void Start(const QString& imagePath);
    bool IsRunning() const { return m_running; }
    // After sigfinished(): the setup, or an error text when xorriso failed.
    const EditBootSetup& Setup() const { return m_setup; }
    QString ErrorText() const { return m_error; }

signals:
    void sigfinished();

private:
    struct Answer;
    std::shared_ptr<Answer> m_answer;
    EditBootSetup m_setup;
    QString m_error;
    bool m_running = false;
};

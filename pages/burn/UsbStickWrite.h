#pragma once

#include "pages/burn/UsbWritePlan.h"
#include "runtime/tools/StopFlag.h"

#include <QList>
#include <QObject>
#include <QString>

class CProgressDialog;
class CRunCommandThread;

// The burn page's USB write, step by step: the image is looked into and the
// platform asked before anything is formatted; then format, unpack, the
// stick's files checked against the image's listing, boot files, unmount and,
// on MBR, the boot sector. Blocking steps run aside so the progress dialog
// keeps painting; Stop ends the running step and skips the rest. Every end
// is one message to the user, and success is said only after the check.
class UsbStickWrite final : public QObject
{
    Q_OBJECT
public:
    struct Choice
    {
        QString node;       // the volume's device node
        QString image;      // the ISO file
        QString fileSystem; // the one the stick really gets
        QString label;
        bool mbr = true;
    };

    explicit UsbStickWrite(CProgressDialog& progress, QObject* parent = nullptr);
    ~UsbStickWrite() override;

    // Runs the whole write; returns when it ended and its message was shown.
    void Run(const Choice& choice);
    bool IsRunning() const { return m_running; }

    static QString StoppedBeforeFormatting();
    static QString StoppedAfterFormatting();

public slots:
    // The user pressed Stop.
    void Stop();

signals:
    // 7-Zip's lines while it unpacks, for the page's progress.
    void unpackOutput(const QString& line);

private:
    // Before formatting: the image's names, sizes and BIOS start; empty when
    // the write may go on, else the message (a null text: the user declined).
    QString CheckImage(const Choice& choice, bool* declined);
    // Unpacks the image into the mounted stick; a null text on success.
    QString Unpack(const QString& mountPoint, const QString& image);
    // Ends a write after formatting began: the stick unmounted where it can
    // be, then the message.
    void Fail(const QString& message);
    void Finish(const QString& message);
    bool Stopped() const { return m_stop.load(); }

    CProgressDialog& m_progress;
    StopFlag m_stop{false};
    bool m_running = false;
    Choice m_choice;
    QList<UsbWritePlan::ListedEntry> m_entries;
    CRunCommandThread* m_runner = nullptr;
};

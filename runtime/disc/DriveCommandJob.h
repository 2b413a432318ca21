#pragma once

#include "runtime/jobs/Job.h"

#include <QString>
#include <QStringList>

// A short run of wodim that tells the user nothing: the drive scan or an
// eject. Its lines are handed on; it ends without a text.
class DriveCommandJob final : public Job
{
    Q_OBJECT
public:
    explicit DriveCommandJob(const QStringList& arguments, QObject* parent = nullptr);

signals:
    void line(const QString& text);

protected:
    void Run() override;

private:
    QStringList m_arguments;
};

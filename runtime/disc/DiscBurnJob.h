#pragma once

#include "runtime/disc/DiscToolErrors.h"
#include "runtime/jobs/Job.h"

#include <QString>

// Burning an image onto the disc in an optical drive with wodim, in one
// uninterrupted pass that cannot be stopped (a disc stopped half way is
// lost). The drive's error lines say why a burn failed.
class DiscBurnJob final : public Job
{
    Q_OBJECT
public:
    // address: the drive's SCSI address ("1,0,0").
    DiscBurnJob(const QString& address, const QString& image, QObject* parent = nullptr);

    static QString SuccessText();

signals:
    // Every line of wodim's, as the burn takes it.
    void line(const QString& text);

protected:
    void Run() override;

private:
    void TakeLine(const QString& text);

    QString m_address;
    QString m_image;
    DiscToolErrors m_errors{DiscToolErrors::Burn};
};

#include "runtime/tools/CProcess.h"

#include <QDebug>

CProcess::CProcess(QObject* parent) : QProcess(parent)
{
    setStandardInputFile(QProcess::nullDevice());
}

void CProcess::OnTerminate()
{
    qDebug() << "CProcess::OnTerminate()";
    terminate();
}

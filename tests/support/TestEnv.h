#pragma once

#include <QString>
#include <QTemporaryDir>

// Puts a test in a world of its own: a private data folder, no tool overrides
// left from an earlier test. Keep one per test function or per test case.
class TestEnv final
{
public:
    TestEnv();
    ~TestEnv();

    QString DataDir() const { return m_data.path(); }
    // A scratch folder for inputs and outputs of the test.
    QString Scratch() const { return m_scratch.path(); }

private:
    QTemporaryDir m_data;
    QTemporaryDir m_scratch;
};

/*
 * Redirects the data location into a private temporary folder and clears tool overrides;
 * destruction resets both again.
 */
#include "tests/support/TestEnv.h"

#include "runtime/files/Paths.h"
#include "runtime/tools/ToolPaths.h"

TestEnv::TestEnv()
{
    Util::SetDataLocationForTesting(m_data.path() + QStringLiteral("/data"));
    ToolPaths::ClearOverrides();
}

TestEnv::~TestEnv()
{
    Util::SetDataLocationForTesting(QString());
    ToolPaths::ClearOverrides();
}

/*
 * Defines lcToolOutput with info as its lowest default level, so its qCDebug lines stay off unless
 * a logging rule enables them.
 */
#include "runtime/tools/DebugCategories.h"

Q_LOGGING_CATEGORY(lcToolOutput, "orvane.output", QtInfoMsg)

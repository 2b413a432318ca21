#pragma once

#include <QLoggingCategory>

// Debug texts written once per line of tool output. A listing of 50,000
// entries made five times as slow by them, so they are off unless asked for
// with QT_LOGGING_RULES="orvane.output.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcToolOutput)

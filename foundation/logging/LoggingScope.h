// Keeps the process's log manager running for the scope's lifetime.
#pragma once

#include "foundation/logging/LogManager.h"

class LoggingScope {
public:
    LoggingScope() { LogManager::Instance().Start(); }
    ~LoggingScope() { LogManager::Instance().Stop(); }
    LoggingScope(const LoggingScope&) = delete;
    LoggingScope& operator=(const LoggingScope&) = delete;
};

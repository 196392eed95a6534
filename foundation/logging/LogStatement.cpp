#include "foundation/logging/LogStatement.h"

#include "foundation/logging/LogManager.h"

LogStatement::LogStatement(TextRange category) : category_(category) {}

LogStatement::~LogStatement() {
    try {
        LogManager::Instance().Post(category_, text_);
    } catch (...) {
        // A destructor must not throw: the line is lost, the program goes on.
    }
}

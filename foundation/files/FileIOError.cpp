#include "foundation/files/FileIOError.h"

#include "foundation/core/MessageTemplate.h"
#include "foundation/core/Transcoding.h"
#include "foundation/core/WindowsError.h"
#include "win32/NativePath.h"

FileIOError::FileIOError(std::int32_t code) : record_(std::make_unique<Record>()) {
    record_->code = code;
}

FileIOError::FileIOError(TextRange location, std::int32_t code) : FileIOError(code) {
    record_->first = location;
}

FileIOError::FileIOError(TextRange firstLocation, TextRange secondLocation, std::int32_t code)
    : FileIOError(firstLocation, code) {
    record_->second = secondLocation;
}

FileIOError::FileIOError(const FileIOError& other)
    : DebuggableException(other), record_(std::make_unique<Record>()) {
    record_->code = other.record_->code;
    record_->first = other.record_->first;
    record_->second = other.record_->second;
}

FileIOError& FileIOError::operator=(const FileIOError& other) {
    if (this != &other) {
        auto record = std::make_unique<Record>();
        record->code = other.record_->code;
        record->first = other.record_->first;
        record->second = other.record_->second;
        record_ = std::move(record);
    }
    return *this;
}

FileIOError::~FileIOError() = default;

AutoUString<UTF8> FileIOError::Describe() const {
    AutoUString<UTF8> text = ExpandTemplate1("File error \"{e}\"", TypeNameText(typeid(*this)));
    if (!record_->first.IsEmpty())
        text = ExpandTemplate2("{s} on \"{p}\"", text, record_->first);
    if (!record_->second.IsEmpty())
        text = ExpandTemplate2("{s} and \"{p}\"", text, record_->second);
    if (record_->code != 0)
        text = ExpandTemplate2("{s} : \"{e}\"", text,
                               DescribeWindowsError(static_cast<win32::DWORD>(record_->code)));
    return text;
}

TextRange FileIOError::MessageText() const noexcept {
    try {
        if (record_->message.IsEmpty())
            record_->message = Describe();
        return record_->message;
    } catch (...) {
        return TypeNameText(typeid(*this));
    }
}

const char* FileIOError::what() const noexcept {
    try {
        if (record_->narrowMessage.empty())
            record_->narrowMessage = ToStdString(MessageText());
        return record_->narrowMessage.c_str();
    } catch (...) {
        return TypeNameText(typeid(*this)).begin;
    }
}

IllegalFileName::IllegalFileName(TextRange name)
    : message_(std::string(TypeNameText(typeid(IllegalFileName)).View()) + " on \"" +
               win32::NameForMessage(name.View()) + "\"") {}

TextRange IllegalFileName::MessageText() const noexcept {
    return message_.empty() ? TypeNameText(typeid(*this)) : TextRange(message_);
}

const char* IllegalFileName::what() const noexcept {
    return CachedAnsiWhat(what_);
}

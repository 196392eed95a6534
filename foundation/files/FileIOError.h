// The file-error family. `FileIOError` carries the Win32 code (0 when the system found the fault
// itself) and up to two locations; its message reads
//   File error "<type name>" on "<first>" and "<second>" : "<Windows error text>"
// with each part present only when its datum is. The classes below only name the failure.
#pragma once

#include "foundation/core/AutoUString.h"
#include "foundation/core/DebuggableException.h"

#include <cstdint>
#include <memory>
#include <string>

class FileIOError : public DebuggableException {
public:
    explicit FileIOError(std::int32_t code = 0);
    FileIOError(TextRange location, std::int32_t code);
    FileIOError(TextRange firstLocation, TextRange secondLocation, std::int32_t code);
    FileIOError(const FileIOError& other);
    FileIOError& operator=(const FileIOError& other);
    ~FileIOError() override;

    std::int32_t Code() const noexcept { return record_->code; }
    TextRange FirstLocation() const noexcept { return record_->first; }
    TextRange SecondLocation() const noexcept { return record_->second; }

    // The message is made on first use and kept, so a range or pointer handed out stays valid
    // for the exception's life; the type name alone if making it fails.
    const char* what() const noexcept override;
    TextRange MessageText() const noexcept override;

private:
    struct Record {
        std::int32_t code = 0;
        AutoUString<UTF8> first;
        AutoUString<UTF8> second;
        AutoUString<UTF8> message;
        std::string narrowMessage;
    };
    AutoUString<UTF8> Describe() const;

    std::unique_ptr<Record> record_;
};

#define ZEL_FILE_ERROR_CLASS(Name)                                                                 \
    class Name : public FileIOError {                                                              \
    public:                                                                                        \
        using FileIOError::FileIOError;                                                            \
    }

// An operation that needs a location got the empty one.
ZEL_FILE_ERROR_CLASS(EmptyFileLocationError);
// The parent of a location without any separator.
ZEL_FILE_ERROR_CLASS(InvalidFileLocation);
// The parent of a root alone.
ZEL_FILE_ERROR_CLASS(RootHasNoParent);
// The attributes of a location could not be read where a yes or no was asked.
ZEL_FILE_ERROR_CLASS(InvalidFileAttrs);
ZEL_FILE_ERROR_CLASS(FileNotFoundError);
ZEL_FILE_ERROR_CLASS(DirectoryNotFoundError);
ZEL_FILE_ERROR_CLASS(FileFoundError);
ZEL_FILE_ERROR_CLASS(DirectoryFoundError);
ZEL_FILE_ERROR_CLASS(FileMoveError);
ZEL_FILE_ERROR_CLASS(FileCopyError);
ZEL_FILE_ERROR_CLASS(FilePermissionError);
ZEL_FILE_ERROR_CLASS(FileLockError);
ZEL_FILE_ERROR_CLASS(DiskFullError);
ZEL_FILE_ERROR_CLASS(FileSeekError);
ZEL_FILE_ERROR_CLASS(EndOfFileError);
// A file item that was not found, or whose time could not be applied.
ZEL_FILE_ERROR_CLASS(FileItemError);

#undef ZEL_FILE_ERROR_CLASS

// A path segment with a forbidden byte (control bytes, '"', '*', '/', ':', '<', '>', '?', '\',
// '|'). Made with the name refused, its text names it as win32::NameForMessage writes a name
// ("class IllegalFileName on \"a%22b\""), so that a name holding a line end or an escape
// sequence is named on one line; made without one, the type name alone.
class IllegalFileName : public DebuggableException {
public:
    IllegalFileName() = default;
    explicit IllegalFileName(TextRange name);

    TextRange MessageText() const noexcept override;
    const char* what() const noexcept override;

private:
    std::string message_; // empty: the type name alone
    mutable std::string what_;
};
// A path segment that is exactly "." or "..".
class IllegalFileNameReserved : public DebuggableException {};
// The current item of a file loop that never started.
class FileLoopUninitialized : public DebuggableException {};
// A file ended before the bytes a reading loop was told to expect.
class FileReadingLoopEndOfFileError : public DebuggableException {};

#include "foundation/files/FileErrorTables.h"

#include "foundation/files/FileIOError.h"
#include "win32/LastError.h"

#include <algorithm>
#include <span>

namespace {

enum class ErrorClass {
    Base,
    NotFound,
    DirectoryNotFound,
    Permission,
    FileFound,
    Lock,
    DiskFull,
    Seek,
    EndOfFile,
    NoError,
};

struct Column {
    ErrorClass errorClass;
    std::span<const std::uint32_t> codes;
};

constexpr std::uint32_t notFound[] = {2, 6, 18, 107};
constexpr std::uint32_t directoryNotFound[] = {3,   15,  17,  34,  52,  53,  55,  67,  70,  85,
                                               111, 123, 124, 125, 144, 154, 161, 206, 208, 267};
constexpr std::uint32_t permission[] = {5,  12, 19, 29, 54,  58,  64, 65,
                                        71, 80, 82, 86, 170, 183, 999};
constexpr std::uint32_t permissionFlushing[] = {5,  12, 19, 29, 54,  58, 64,
                                                65, 71, 82, 86, 170, 999};
constexpr std::uint32_t permissionReading[] = {5,  12, 19, 29, 32, 54,  58,  64,
                                               65, 71, 80, 82, 86, 170, 183, 999};
constexpr std::uint32_t permissionWriting[] = {32, 33, 108, 167};
constexpr std::uint32_t fileFound[] = {80, 183};
constexpr std::uint32_t lock[] = {33, 108, 167};
constexpr std::uint32_t diskFull[] = {39, 112};
constexpr std::uint32_t seek[] = {24, 25, 27, 30, 131, 132};
constexpr std::uint32_t endOfFile[] = {38};

constexpr Column opening[] = {
    {ErrorClass::NotFound, notFound},     {ErrorClass::DirectoryNotFound, directoryNotFound},
    {ErrorClass::Permission, permission}, {ErrorClass::Lock, lock},
    {ErrorClass::DiskFull, diskFull},
};
constexpr Column flushing[] = {
    {ErrorClass::NotFound, notFound},
    {ErrorClass::DirectoryNotFound, directoryNotFound},
    {ErrorClass::Permission, permissionFlushing},
    {ErrorClass::FileFound, fileFound},
    {ErrorClass::Lock, lock},
    {ErrorClass::DiskFull, diskFull},
};
constexpr Column reading[] = {
    {ErrorClass::Permission, permissionReading},
    {ErrorClass::Lock, lock},
    {ErrorClass::Seek, seek},
    {ErrorClass::EndOfFile, endOfFile},
};
constexpr Column writing[] = {
    {ErrorClass::Permission, permissionWriting},
    {ErrorClass::DiskFull, diskFull},
    {ErrorClass::Seek, seek},
    {ErrorClass::EndOfFile, endOfFile},
};
constexpr Column changing[] = {
    {ErrorClass::NotFound, notFound},     {ErrorClass::DirectoryNotFound, directoryNotFound},
    {ErrorClass::Permission, permission}, {ErrorClass::Lock, lock},
    {ErrorClass::DiskFull, diskFull},     {ErrorClass::Seek, seek},
    {ErrorClass::NoError, endOfFile},
};

std::span<const Column> ColumnsOf(FileErrorTable table) {
    switch (table) {
    case FileErrorTable::Opening:
        return opening;
    case FileErrorTable::Flushing:
        return flushing;
    case FileErrorTable::Reading:
        return reading;
    case FileErrorTable::Writing:
        return writing;
    case FileErrorTable::Changing:
        return changing;
    }
    return {};
}

ErrorClass Classify(FileErrorTable table, std::uint32_t code) {
    for (const Column& column : ColumnsOf(table))
        if (std::find(column.codes.begin(), column.codes.end(), code) != column.codes.end())
            return column.errorClass;
    return ErrorClass::Base;
}

template <typename Error>
[[noreturn]] void Throw(std::int32_t code, TextRange first, TextRange second) {
    throw Error(first, second, code);
}

} // namespace

void ThrowFileError(FileErrorTable table, std::uint32_t code, TextRange first, TextRange second) {
    if (code == 0)
        return;
    auto signedCode = static_cast<std::int32_t>(code);
    switch (Classify(table, code)) {
    case ErrorClass::NoError:
        return;
    case ErrorClass::Base:
        Throw<FileIOError>(signedCode, first, second);
    case ErrorClass::NotFound:
        Throw<FileNotFoundError>(signedCode, first, second);
    case ErrorClass::DirectoryNotFound:
        Throw<DirectoryNotFoundError>(signedCode, first, second);
    case ErrorClass::Permission:
        Throw<FilePermissionError>(signedCode, first, second);
    case ErrorClass::FileFound:
        Throw<FileFoundError>(signedCode, first, second);
    case ErrorClass::Lock:
        Throw<FileLockError>(signedCode, first, second);
    case ErrorClass::DiskFull:
        Throw<DiskFullError>(signedCode, first, second);
    case ErrorClass::Seek:
        Throw<FileSeekError>(signedCode, first, second);
    case ErrorClass::EndOfFile:
        Throw<EndOfFileError>(signedCode, first, second);
    }
}

void ThrowLastFileError(FileErrorTable table, TextRange first, TextRange second) {
    ThrowFileError(table, win32::GetLastError(), first, second);
}

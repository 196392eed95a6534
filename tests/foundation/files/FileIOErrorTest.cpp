#include "foundation/files/FileIOError.h"

#include "foundation/files/FileErrorTables.h"

#include <gtest/gtest.h>
#include <typeindex>
#include <vector>

namespace {

using Table = FileErrorTable;

// The class a table gives for a code, or nothing when it raises no error.
std::optional<std::type_index> Raised(Table table, std::uint32_t code) {
    try {
        ThrowFileError(table, code, "C:\\x");
        return std::nullopt;
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.Code(), static_cast<std::int32_t>(code));
        EXPECT_EQ(error.FirstLocation().View(), "C:\\x");
        return std::type_index(typeid(error));
    }
}

struct Row {
    std::type_index errorClass;
    std::vector<std::uint32_t> codes;
};

const std::vector<std::uint32_t> notFound = {2, 6, 18, 107};
const std::vector<std::uint32_t> directoryNotFound = {
    3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267};
const std::vector<std::uint32_t> permission = {5,  12, 19, 29, 54,  58,  64, 65,
                                               71, 80, 82, 86, 170, 183, 999};
const std::vector<std::uint32_t> lock = {33, 108, 167};
const std::vector<std::uint32_t> diskFull = {39, 112};
const std::vector<std::uint32_t> seek = {24, 25, 27, 30, 131, 132};

TEST(FileErrorTables, EachTableMapsItsCodesToItsClasses) {
    std::type_index base = typeid(FileIOError);
    struct Case {
        Table table;
        std::vector<Row> rows;
    } cases[] = {
        {Table::Opening,
         {{typeid(FileNotFoundError), notFound},
          {typeid(DirectoryNotFoundError), directoryNotFound},
          {typeid(FilePermissionError), permission},
          {typeid(FileLockError), lock},
          {typeid(DiskFullError), diskFull},
          {base, {32, 38, 24, 1, 1117}}}},
        {Table::Flushing,
         {{typeid(FileNotFoundError), notFound},
          {typeid(DirectoryNotFoundError), directoryNotFound},
          {typeid(FilePermissionError), {5, 12, 19, 29, 54, 58, 64, 65, 71, 82, 86, 170, 999}},
          {typeid(FileFoundError), {80, 183}},
          {typeid(FileLockError), lock},
          {typeid(DiskFullError), diskFull},
          {base, {32, 38, 24}}}},
        {Table::Reading,
         {{typeid(FilePermissionError),
           {5, 12, 19, 29, 32, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
          {typeid(FileLockError), lock},
          {typeid(FileSeekError), seek},
          {typeid(EndOfFileError), {38}},
          {base, {2, 3, 39, 112}}}},
        {Table::Writing,
         {{typeid(FilePermissionError), {32, 33, 108, 167}},
          {typeid(DiskFullError), diskFull},
          {typeid(FileSeekError), seek},
          {typeid(EndOfFileError), {38}},
          {base, {2, 3, 5, 80}}}},
        {Table::Changing,
         {{typeid(FileNotFoundError), notFound},
          {typeid(DirectoryNotFoundError), directoryNotFound},
          {typeid(FilePermissionError), permission},
          {typeid(FileLockError), lock},
          {typeid(DiskFullError), diskFull},
          {typeid(FileSeekError), seek},
          {base, {32, 145, 1117}}}},
    };
    for (const auto& c : cases)
        for (const auto& row : c.rows)
            for (std::uint32_t code : row.codes)
                EXPECT_EQ(Raised(c.table, code), row.errorClass)
                    << "table " << static_cast<int>(c.table) << " code " << code;
}

TEST(FileErrorTables, ZeroIsNeverAnErrorAndEndOfFileIsNoneWhileChanging) {
    for (Table table :
         {Table::Opening, Table::Flushing, Table::Reading, Table::Writing, Table::Changing})
        EXPECT_EQ(Raised(table, 0), std::nullopt);
    EXPECT_EQ(Raised(Table::Changing, 38), std::nullopt);
}

TEST(FileIOError, MessageNamesClassLocationsAndWindowsError) {
    FileNotFoundError error("C:\\dir\\file.txt", 2);
    const char* expected = "File error \"class FileNotFoundError\" on \"C:\\dir\\file.txt\" : "
                           "\"Windows Error 0x2: The system cannot find the file specified.\"";
    TextRange first = error.MessageText();
    const char* narrow = error.what();
    EXPECT_EQ(error.MessageText().View(), expected);
    EXPECT_STREQ(error.what(), expected);
    // Earlier answers stay valid: the message is made once.
    EXPECT_EQ(error.MessageText().begin, first.begin);
    EXPECT_EQ(error.what(), narrow);

    EXPECT_EQ(FileMoveError("/a", "/b", 0).MessageText().View(),
              "File error \"class FileMoveError\" on \"/a\" and \"/b\"");
    EXPECT_EQ(FileIOError().MessageText().View(), "File error \"class FileIOError\"");
    EXPECT_EQ(FileCopyError("", "/b", 0x1F).MessageText().View(),
              "File error \"class FileCopyError\" and \"/b\" : \"Windows Error 0x1f: A device "
              "attached to the system is not functioning.\"");
}

TEST(FileIOError, CopiesOwnTheirRecord) {
    std::optional<FileLockError> copy;
    {
        std::string location = "/var/lib/zel/file";
        FileLockError original(location, 33);
        copy.emplace(original);
        location.assign(location.size(), 'x');
    }
    EXPECT_EQ(copy->Code(), 33);
    EXPECT_EQ(copy->FirstLocation().View(), "/var/lib/zel/file");
    FileIOError& base = *copy;
    EXPECT_NE(std::string(base.what()).find("class FileLockError"), std::string::npos);
}

} // namespace

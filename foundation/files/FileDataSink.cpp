#include "foundation/files/FileDataSink.h"

#include "foundation/files/FileErrorTables.h"
#include "win32/FileApi.h"

void FileDataSink::End() {
    if (!win32::FlushFileBuffers(path_->Handle()))
        ThrowLastFileError(FileErrorTable::Flushing, path_->Location().Text());
}

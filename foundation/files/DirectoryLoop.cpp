#include "foundation/files/DirectoryLoop.h"

#include "foundation/files/FileName.h"
#include "win32/FileApi.h"
#include "win32/PathPattern.h"

#include <algorithm>
#include <string_view>

DirectoryLoop::~DirectoryLoop() {
    CloseSearch();
}

void DirectoryLoop::Start(const FileLocation& directory, TextRange pattern, bool skipIllegalNames) {
    CloseSearch();
    done_ = false;
    skippedIllegalNames_ = 0;
    skipIllegalNames_ = skipIllegalNames;
    directory_ = directory;
    pattern_ = pattern.IsEmpty() ? TextRange("*.*") : pattern;
    std::string search = directory.ToString();
    if (search.empty() || !IsFileSeparator(search.back()))
        search += '\\';
    search += pattern_.View();
    search_ = win32::FindFirstFileW(search.c_str(), &data_);
    if (search_ == win32::INVALID_HANDLE_VALUE)
        search_ = nullptr;
    MoveToWantedEntry();
}

void DirectoryLoop::Next() {
    if (done_)
        return;
    if (!win32::FindNextFileW(search_, &data_))
        CloseSearch();
    MoveToWantedEntry();
}

bool DirectoryLoop::Wanted(TextRange name) {
    if (name.IsEmpty() || name.View() == "." || name.View() == "..")
        return false;
    if (skipIllegalNames_) {
        if (std::none_of(name.begin, name.end, IsIllegalFileNameByte))
            return true;
        ++skippedIllegalNames_;
        return false;
    }
    return win32::PathMatchSpecW(name.View(), pattern_.View());
}

void DirectoryLoop::MoveToWantedEntry() {
    while (search_ != nullptr) {
        if (Wanted(data_.cFileName)) {
            location_ = ChildFileLocation(directory_, data_.cFileName);
            return;
        }
        if (!win32::FindNextFileW(search_, &data_))
            CloseSearch();
    }
    done_ = true;
}

void DirectoryLoop::CloseSearch() noexcept {
    if (search_ != nullptr)
        win32::FindClose(search_);
    search_ = nullptr;
}

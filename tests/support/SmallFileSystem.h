// A small file system for tests of a full disk: a tmpfs mounted on a folder in the mount
// namespace of a child process of its own, so that no other process sees it and it goes with the
// child.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Runs `work` in a child process in a mount namespace of its own, where a tmpfs of `bytes` is
// mounted on the existing `folder`, and returns the text `work` returned; a text that says so when
// the child failed. Nothing when this machine cannot make one (no right to a mount namespace or
// to mount): the caller skips. `work` runs in a forked child: its assertions would not reach the
// test, so it hands what it saw back as text.
std::optional<std::string> RunWithSmallFileSystem(const std::string& folder, std::size_t bytes,
                                                  const std::function<std::string()>& work);

// Writes the file `path` until its file system has no byte of room left.
void FillFileSystem(const std::string& path);

} // namespace testing_support

// A fresh directory for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

namespace testing_support {

class TemporaryDirectory {
public:
    TemporaryDirectory();
    // One in the folder `parent` instead of the system's temporary folder.
    explicit TemporaryDirectory(const std::string& parent);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& Path() const { return path_; }
    // `Path()` joined with a relative name.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` as the file `name` (replacing it) and returns its path.
    std::string Put(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// A temporary directory that is also the stand-in's system root (ZEL_SYSTEM_ROOT) for as long
// as it lives; the previous value comes back afterwards.
class TemporarySystemRoot : public TemporaryDirectory {
public:
    TemporarySystemRoot();
    ~TemporarySystemRoot();

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace testing_support

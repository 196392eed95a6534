// A URL view that also knows the last segment of its path: the name of the file it points at.
#pragma once

#include "foundation/url/URLInfo.h"

class URLFileInfo : public URLInfo {
public:
    explicit URLFileInfo(TextRange url);

    // Empty when the URL has no path or its path ends with "/".
    TextRange FileName() const { return fileName_; }

private:
    TextRange fileName_;
};

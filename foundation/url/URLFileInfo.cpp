#include "foundation/url/URLFileInfo.h"

#include "foundation/url/URLPath.h"

URLFileInfo::URLFileInfo(TextRange url) : URLInfo(url) {
    if (HasPath()) {
        const TextRange path = Path();
        if (!path.IsEmpty())
            fileName_ = LastPathSegment(path);
    }
}

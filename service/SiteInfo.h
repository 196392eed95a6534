// The root server's records of a site and of its files: one entry of the site list, and the
// files of the site's manifest. Plain copyable values; texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file's digests as the manifest gives them, hexadecimal text.
struct SiteFileHashes {
    std::string sha1;
    std::string sha256;
};

struct SiteFile {
    std::string name; // the file's name in the site's mirror folder
    std::uint32_t size = 0;
    SiteFileHashes hashes;
    std::string url; // the path that follows the download base URL
};

struct SiteInfo {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t version = 0;
    std::string url;
    std::vector<SiteFile> files; // empty in the site list, filled from the manifest
};

// zelarchive: packs a folder into a "##SC001" archive, as the site serves the application
// folder ("service-app.zelarchive"). Test and demo tooling, beside the writer it runs; the
// service only reads archives.
#include "support/ArchiveWriter.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    auto envelope = testing_support::ArchiveEnvelope::Compressed;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--plain") {
        envelope = testing_support::ArchiveEnvelope::Plain;
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: zelarchive [--plain] <folder> <archive>\n");
        return 2;
    }
    try {
        testing_support::WriteFolderArchive(argv[first], argv[first + 1], envelope);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelarchive: %s\n", e.what());
        return 1;
    }
    return 0;
}
